// A drawing header that includes the model below it: allowed.
#pragma once
#include "model/structure.h"
