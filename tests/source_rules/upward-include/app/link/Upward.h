// A link header that reaches up into the model: check-layers must refuse it.
#include "app/model/WaveformViewModel.h"
