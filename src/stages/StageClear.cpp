#include "stages/StageClear.h"
