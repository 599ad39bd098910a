#pragma once

// Spans and function items with closed-form placements, shared by the
// function-item evaluation tests.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/parse/logger.h"
#include "tests/support/stored_log.h"

namespace korvane::test::alignment {

using geom::taxonomy::function_item;
using geom::taxonomy::functor_item;
using geom::taxonomy::piecewise_function;
using spans = std::vector<std::shared_ptr<const function_item>>;

// What evaluating a function item that could not be set up throws.
inline const char* const not_initialized = "Function item not initialized";

// A placement whose first axis turns by `heading` from +x in the xy plane,
// at (x, y, z).
inline Eigen::Matrix4d planar(double x, double y, double heading, double z = 0.0) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<2, 2>(0, 0) << std::cos(heading), -std::sin(heading), std::sin(heading),
        std::cos(heading);
    m.block<3, 1>(0, 3) << x, y, z;
    return m;
}

inline std::shared_ptr<const function_item> functor(double length,
                                                    std::function<Eigen::Matrix4d(double)> fn) {
    return std::make_shared<functor_item>(length, std::move(fn), express::base());
}

inline std::shared_ptr<piecewise_function> piecewise(double start, const spans& s) {
    return std::make_shared<piecewise_function>(start, s, express::base());
}

// A straight span of a plan alignment from (x, y) along `heading`.
inline std::shared_ptr<const function_item> straight(double length, double x = 0.0, double y = 0.0,
                                                     double heading = 0.0) {
    return functor(length, [=](double t) {
        return planar(x + t * std::cos(heading), y + t * std::sin(heading), heading);
    });
}

// A circular span of a plan alignment turning left with `radius`, from
// (x, y) along `heading`.
inline std::shared_ptr<const function_item> arc(double length, double radius, double x = 0.0,
                                                double y = 0.0, double heading = 0.0) {
    return functor(length, [=](double t) {
        const double angle = heading + t / radius;
        return planar(x + radius * (std::sin(angle) - std::sin(heading)),
                      y - radius * (std::cos(angle) - std::cos(heading)), angle);
    });
}

// A span of a profile: in the (distance, height) plane the height at t is
// z + g0 t + (g1 - g0) t^2 / (2 length), the first axis along the slope.
// g0 = g1 is a constant gradient; otherwise a parabolic vertical curve.
inline std::shared_ptr<const function_item> profile(double length, double z, double g0, double g1) {
    return functor(length, [=](double t) {
        const double slope = g0 + (g1 - g0) * t / length;
        return planar(t, z + g0 * t + (g1 - g0) * t * t / (2 * length), std::atan(slope));
    });
}

// A span whose placement is `m` at every distance.
inline std::shared_ptr<const function_item> constant(double length, const Eigen::Matrix4d& m) {
    return functor(length, [m](double) { return m; });
}

// A span that records where it was evaluated: position (t, id, 0).
inline std::shared_ptr<const function_item> recorder(double length, int id) {
    return functor(length, [id](double t) {
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        m(0, 3) = t;
        m(1, 3) = id;
        return m;
    });
}

using korvane::test::store_root_log;

// "CODE: text" for every record the root logger kept.
inline std::vector<std::string> root_log() {
    std::vector<std::string> result;
    for (const log_message& m : logger::root().log_messages()) {
        result.push_back(std::string(m.code) + ": " + m.message);
    }
    return result;
}

}  // namespace korvane::test::alignment
