#include "stages/StageLoading.h"
