#include "game/Commands.h"
