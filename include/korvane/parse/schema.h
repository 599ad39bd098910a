#pragma once

// The run-time description of EXPRESS schemas in one include.
#include "korvane/parse/attribute.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/parameter_type.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
