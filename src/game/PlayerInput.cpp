#include "game/PlayerInput.h"
