#include "game/Options.h"
