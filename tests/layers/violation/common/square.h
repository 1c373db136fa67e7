// Deliberately against the layers: common may use nothing of ours.
#include "console.h"
