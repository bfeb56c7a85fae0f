// A model header that reaches up into the drawing: the layer check must refuse it.
#pragma once
#include "render/drawing.h"
