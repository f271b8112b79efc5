#include "stages/StageDrawing.h"
