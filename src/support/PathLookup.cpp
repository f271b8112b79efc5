#include "support/PathLookup.h"
