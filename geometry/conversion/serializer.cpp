/*
 * Base serializer that keeps the logger pointer and reports itself as non-streaming.
 */
#include "korvane/geometry/conversion/serializer.h"

namespace korvane::geom {

serializer::serializer(korvane::logger& log) : logger_(&log) {}

serializer::~serializer() = default;

bool serializer::is_streaming() const { return false; }

}  // namespace korvane::geom
