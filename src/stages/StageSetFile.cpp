#include "stages/StageSetFile.h"
