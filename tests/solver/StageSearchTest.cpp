#include "solver/StageSearch.h"
