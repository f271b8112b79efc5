#include "support/TextDecoding.h"
