#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/taxonomy/fn_evaluator.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

using taxonomy::cant_function;
using taxonomy::gradient_function;
using taxonomy::offset_function;

// An item evaluated through two parts over one distance. Subclasses supply
// how the two placements combine.
template <class Item>
class composite_evaluator : public fn_evaluator {
  public:
    composite_evaluator(const settings& s, std::shared_ptr<const Item> item,
                        std::shared_ptr<const taxonomy::function_item> first,
                        std::shared_ptr<const taxonomy::function_item> second)
        : fn_evaluator(s, logger::root()),
          first_(s, std::move(first), logger::root()),
          second_(s, std::move(second), logger::root()),
          item_(std::move(item)) {}

    double start() const override { return item_->start(); }
    double end() const override { return item_->end(); }

    // Both parts' breakpoints strictly inside the item's range, ascending,
    // between its start and its end; a breakpoint within the precision of
    // the one kept before it, or of the end, is dropped.
    std::vector<double> boundaries() const override {
        const double lo = start();
        const double hi = end();
        const double tolerance = get_settings().get_precision();
        std::vector<double> inner;
        for (const auto* part : {&first_, &second_}) {
            for (double v : part->boundaries()) {
                if (lo < v && v < hi) inner.push_back(v);
            }
        }
        std::sort(inner.begin(), inner.end());
        std::vector<double> result{lo};
        for (double v : inner) {
            if (v - result.back() > tolerance && hi - v > tolerance) result.push_back(v);
        }
        result.push_back(hi);
        return result;
    }

  protected:
    function_item_evaluator first_;
    function_item_evaluator second_;
    std::shared_ptr<const Item> item_;
};

// A plan alignment with a profile along it. The profile's placement lies in
// its own (distance, height) plane: its axes 1 and 2 are exchanged so that
// the height becomes the third coordinate, and its distance is dropped, as
// the plan alignment places the point.
class gradient_evaluator final : public composite_evaluator<gradient_function> {
  public:
    gradient_evaluator(const settings& s, std::shared_ptr<const gradient_function> item)
        : composite_evaluator(s, item, item->get_horizontal(), item->get_vertical()) {}

    std::unique_ptr<fn_evaluator> clone() const override {
        return std::make_unique<gradient_evaluator>(*this);
    }

    Eigen::Matrix4d evaluate(double u) const override {
        const Eigen::Matrix4d horizontal = first_.evaluate(u);
        Eigen::Matrix4d vertical = second_.evaluate(u);
        vertical.row(1).swap(vertical.row(2));
        vertical.col(1).swap(vertical.col(2));
        vertical(0, 3) = 0.0;
        return horizontal * vertical;
    }
};

// A 3D alignment with a cant (superelevation) along it. The cant's
// placement is applied in the alignment's frame and its height raises the
// position. Both carry a slope; the rotation between them makes the slopes
// add (tan of the resulting pitch is the sum of both slopes) rather than
// their angles.
class cant_evaluator final : public composite_evaluator<cant_function> {
  public:
    cant_evaluator(const settings& s, std::shared_ptr<const cant_function> item)
        : composite_evaluator(s, item, item->get_gradient(), item->get_cant()) {}

    std::unique_ptr<fn_evaluator> clone() const override {
        return std::make_unique<cant_evaluator>(*this);
    }

    Eigen::Matrix4d evaluate(double u) const override {
        const Eigen::Matrix4d gradient = first_.evaluate(u);
        const Eigen::Matrix4d cant = second_.evaluate(u);
        const Eigen::Vector3d position = gradient.block<3, 1>(0, 3);
        const double height = cant(1, 3);

        const double a = gradient(2, 0) / std::hypot(gradient(0, 0), gradient(1, 0));
        const double b = cant(2, 0) / cant(0, 0);
        const double theta = std::atan(a + b) - std::atan(a) - std::atan(b);
        Eigen::Matrix4d pitch = Eigen::Matrix4d::Identity();
        pitch(0, 0) = std::cos(theta);
        pitch(0, 2) = -std::sin(theta);
        pitch(2, 0) = std::sin(theta);
        pitch(2, 2) = std::cos(theta);

        Eigen::Matrix4d result = rotation_of(gradient) * pitch * rotation_of(cant);
        result.col(3) << position.x(), position.y(), position.z() + height, 1.0;
        result.row(3) << 0, 0, 0, 1;
        return result;
    }

  private:
    // m with column 3 and row 3 of the identity.
    static Eigen::Matrix4d rotation_of(Eigen::Matrix4d m) {
        m.col(3) << 0, 0, 0, 1;
        m.row(3) << 0, 0, 0, 1;
        return m;
    }
};

// An alignment offset in the frame of its basis: the offset placement at a
// distance is expressed in the basis placement at the same distance.
class offset_evaluator final : public composite_evaluator<offset_function> {
  public:
    offset_evaluator(const settings& s, std::shared_ptr<const offset_function> item)
        : composite_evaluator(s, item, item->get_basis(), item->get_offset()) {}

    std::unique_ptr<fn_evaluator> clone() const override {
        return std::make_unique<offset_evaluator>(*this);
    }

    Eigen::Matrix4d evaluate(double u) const override {
        return first_.evaluate(u) * second_.evaluate(u);
    }
};

}  // namespace

std::unique_ptr<fn_evaluator> make_gradient_evaluator(
    const settings& s, std::shared_ptr<const gradient_function> item) {
    return std::make_unique<gradient_evaluator>(s, std::move(item));
}

std::unique_ptr<fn_evaluator> make_cant_evaluator(const settings& s,
                                                  std::shared_ptr<const cant_function> item) {
    return std::make_unique<cant_evaluator>(s, std::move(item));
}

std::unique_ptr<fn_evaluator> make_offset_evaluator(const settings& s,
                                                    std::shared_ptr<const offset_function> item) {
    return std::make_unique<offset_evaluator>(s, std::move(item));
}

}  // namespace korvane::geom
