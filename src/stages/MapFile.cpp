#include "stages/MapFile.h"
