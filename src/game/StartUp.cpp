#include "game/StartUp.h"
