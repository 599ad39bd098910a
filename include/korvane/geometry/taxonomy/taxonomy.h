#pragma once

// The whole geometry vocabulary: every item class, the kinds, the item
// order, curve evaluation and polygonisation, the topology tests and item
// upgrades.

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/eigen_base.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/kinds.h"
#include "korvane/geometry/taxonomy/node.h"
#include "korvane/geometry/taxonomy/ordering.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/polygonisation.h"
#include "korvane/geometry/taxonomy/polyhedra.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "korvane/geometry/taxonomy/topology.h"
#include "korvane/geometry/taxonomy/upgrades.h"
