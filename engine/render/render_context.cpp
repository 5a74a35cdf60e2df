#include "render/render_context.h"
