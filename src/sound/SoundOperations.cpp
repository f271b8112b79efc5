#include "sound/SoundOperations.h"
