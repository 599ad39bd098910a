#pragma once

// The per-kind evaluators behind function_item_evaluator. Internal.
//
// fn_evaluator.cpp: the base, the bottom-row rule and the choice by kind;
// span_evaluators.cpp: functor items and piecewise functions;
// composite_evaluators.cpp: gradient, cant and offset functions.

#include <memory>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/function_items.h"

namespace korvane {
class logger;
}

namespace korvane::geom {

// Evaluates one function item of one kind. Keeps a copy of the settings and
// a logger that it does not own. Operations are const but may fill caches:
// one thread at a time.
class fn_evaluator {
  public:
    fn_evaluator(const settings& s, logger& log);
    fn_evaluator(const fn_evaluator&) = default;
    fn_evaluator& operator=(const fn_evaluator&) = delete;
    virtual ~fn_evaluator();

    virtual std::unique_ptr<fn_evaluator> clone() const = 0;
    // The placement at u; its bottom row as computed.
    virtual Eigen::Matrix4d evaluate(double u) const = 0;
    virtual double start() const = 0;
    virtual double end() const = 0;
    virtual std::vector<double> boundaries() const = 0;
    double length() const { return end() - start(); }

    const settings& get_settings() const { return settings_; }
    logger& log() const { return *logger_; }

  private:
    settings settings_;
    logger* logger_;
};

// Sets row 3 to (0, 0, 0, 1) unless keep_function_bottom_row is present and
// true.
void apply_bottom_row_rule(Eigen::Matrix4d& m, const settings& s);

// The evaluator of the item's kind, made with the settings and the root
// logger; null for a null item, for a kind without evaluator and for an item
// whose class does not match its kind.
std::unique_ptr<fn_evaluator> make_fn_evaluator(
    const settings& s, const std::shared_ptr<const taxonomy::function_item>& item);

std::unique_ptr<fn_evaluator> make_functor_evaluator(
    const settings& s, std::shared_ptr<const taxonomy::functor_item> item);
std::unique_ptr<fn_evaluator> make_piecewise_evaluator(
    const settings& s, std::shared_ptr<const taxonomy::piecewise_function> item);
std::unique_ptr<fn_evaluator> make_gradient_evaluator(
    const settings& s, std::shared_ptr<const taxonomy::gradient_function> item);
std::unique_ptr<fn_evaluator> make_cant_evaluator(
    const settings& s, std::shared_ptr<const taxonomy::cant_function> item);
std::unique_ptr<fn_evaluator> make_offset_evaluator(
    const settings& s, std::shared_ptr<const taxonomy::offset_function> item);

}  // namespace korvane::geom
