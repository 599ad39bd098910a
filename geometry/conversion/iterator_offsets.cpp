// Offset removal: moving whatever lies farther from the origin than
// `max-offset` by one common offset, before anything is converted.
//
// A placement or shell is far when the length of its translation (of its
// centroid, for a shell), in the coordinates of the product, is greater than
// the limit. The offset O is `apply-offset`, or else the negated far point of
// the task whose far-point distance is the median of all tasks.
//
// Every move is rigid and made once: a product placement that is far gets O
// added to its translation; inside the item of a task whose product
// placements are not all far, the outermost far part with placement P under
// the accumulated placement M gets [I, M3^-1 O; 0 1] P (M3 the linear part of
// M), so that its points move by exactly O whatever M turns them by. Objects
// moved once (placements, shells) are remembered and never moved again, so a
// placement shared by several items or products moves once, and a product
// placement already moved counts as far for its task.

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <Eigen/Dense>

#include "geometry/taxonomy/fixed_decimals.h"
#include "geometry/taxonomy/placement_value.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

using vector3 = Eigen::Vector3d;
using matrix = Eigen::Matrix4d;

// The point of a task that lies farthest out, with its distance from the
// origin; (0, origin) when nothing is far.
struct far_point {
    double distance = 0.0;
    vector3 point = vector3::Zero();
};

vector3 translation_of(const matrix& m) { return m.block<3, 1>(0, 3); }

matrix translation_by(const vector3& offset) {
    matrix t = matrix::Identity();
    t.block<3, 1>(0, 3) = offset;
    return t;
}

// Where the task's item starts: the placement of its product when it has
// exactly one, else the identity.
matrix starting_matrix(const geometry_conversion_result& task) {
    if (task.product_placements.size() != 1) return matrix::Identity();
    return placement_value(task.product_placements.front().second);
}

void forget_hash(const taxonomy::item& changed) {
    changed.hash_.store(0, std::memory_order_relaxed);
}

// Finds far points and moves far parts; remembers what it moved.
class offset_mover {
  public:
    offset_mover(double limit, const vector3& offset) : limit_(limit), offset_(offset) {}

    bool is_far(const vector3& p) const { return p.norm() > limit_; }

    far_point far_point_of(const taxonomy::item& x, const matrix& m) const {
        if (const auto* shell = dynamic_cast<const taxonomy::shell*>(&x)) {
            const vector3 c = centroid_of(*shell, m);
            return is_far(c) ? far_point{c.norm(), c} : far_point{};
        }
        const auto* placed = dynamic_cast<const taxonomy::geom_item*>(&x);
        const matrix here =
            placed && placed->matrix ? matrix(m * placed->matrix->ccomponents()) : m;
        const vector3 t = translation_of(here);
        if (is_far(t)) return {t.norm(), t};
        far_point farthest;
        if (const auto* collection = dynamic_cast<const taxonomy::collection*>(&x)) {
            for (const auto& child : collection->children) {
                if (!child) continue;
                const far_point candidate = far_point_of(*child, here);
                // The first of equal largest stays.
                if (candidate.distance > farthest.distance) farthest = candidate;
            }
        }
        return farthest;
    }

    void move_task(geometry_conversion_result& task) {
        bool all_far = true;
        for (const auto& pair : task.product_placements) {
            taxonomy::matrix4* placement = pair.second.get();
            if (placement && moved_.count(placement)) continue;
            if (placement && is_far(placement->translation_part())) {
                move_placement(*placement, translation_by(offset_));
                continue;
            }
            all_far = false;
        }
        if (!all_far && task.item) move_nested(*task.item, starting_matrix(task));
    }

  private:
    // The mean point of the shell, placed by its own placement and `m`.
    static vector3 centroid_of(const taxonomy::shell& shell, const matrix& m) {
        const vector3 c = shell.centroid()->ccomponents();
        return (m * placement_value(shell.matrix) * c.homogeneous()).head<3>();
    }

    // [I, M3^-1 O; 0 1]: moves the points below a placement under `m` by O.
    matrix compensation(const matrix& m) const {
        const Eigen::Matrix3d linear = m.topLeftCorner<3, 3>();
        return translation_by(linear.inverse() * offset_);
    }

    void move_placement(taxonomy::matrix4& placement, const matrix& by) {
        if (!placement) placement.form = 4;
        placement.components() = by * placement.ccomponents();
        forget_hash(placement);
        moved_.insert(&placement);
    }

    // Moves the outermost far parts of `x` under `m`; true when something
    // moved.
    bool move_nested(taxonomy::item& x, const matrix& m) {
        if (auto* shell = dynamic_cast<taxonomy::shell*>(&x)) {
            if (moved_.count(shell) || (shell->matrix && moved_.count(shell->matrix.get())) ||
                !is_far(centroid_of(*shell, m))) {
                return false;
            }
            shell->matrix = std::make_shared<taxonomy::matrix4>(compensation(m) *
                                                                placement_value(shell->matrix));
            moved_.insert(shell->matrix.get());
            moved_.insert(shell);
            forget_hash(*shell);
            return true;
        }
        auto* placed = dynamic_cast<taxonomy::geom_item*>(&x);
        // What was moved already took everything below it along.
        if (!placed || (placed->matrix && moved_.count(placed->matrix.get()))) return false;
        const matrix here = m * placement_value(placed->matrix);
        if (is_far(translation_of(here))) {
            if (!placed->matrix) placed->matrix = std::make_shared<taxonomy::matrix4>();
            move_placement(*placed->matrix, compensation(m));
            forget_hash(*placed);
            return true;
        }
        auto* collection = dynamic_cast<taxonomy::collection*>(placed);
        if (!collection) return false;
        bool moved = false;
        for (const auto& child : collection->children) {
            if (child) moved = move_nested(*child, here) || moved;
        }
        if (moved) forget_hash(*collection);
        return moved;
    }

    double limit_;
    vector3 offset_;
    std::unordered_set<const void*> moved_;
};

// The far point of the task whose distance is the median of all tasks' (the
// value at position n / 2 of the ascending distances); none when no task has
// exactly that distance.
std::optional<vector3> median_far_point(const std::vector<geometry_conversion_result>& tasks,
                                        const offset_mover& finder) {
    std::vector<far_point> points;
    points.reserve(tasks.size());
    for (const geometry_conversion_result& task : tasks) {
        points.push_back(task.item ? finder.far_point_of(*task.item, starting_matrix(task))
                                   : far_point{});
    }
    std::vector<double> distances;
    distances.reserve(points.size());
    for (const far_point& p : points) distances.push_back(p.distance);
    const auto middle = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2);
    std::nth_element(distances.begin(), middle, distances.end());
    for (const far_point& p : points) {
        if (p.distance == *middle) return p.point;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<taxonomy::direction3> iterator::remove_offset_() {
    if (!iterator_settings_.max_offset) return nullptr;
    const double limit = geom::settings::get_required(iterator_settings_.max_offset, "max-offset");
    vector3 offset;
    if (iterator_settings_.apply_offset) {
        const std::vector<double>& given =
            geom::settings::get_required(iterator_settings_.apply_offset, "apply-offset");
        if (given.size() != 3) {
            throw std::runtime_error("ApplyOffset setting must be a vector of size 3");
        }
        offset = vector3(given[0], given[1], given[2]);
    } else {
        if (tasks_.empty()) return nullptr;
        const std::optional<vector3> median =
            median_far_point(tasks_, offset_mover(limit, vector3::Zero()));
        if (!median) return nullptr;
        // Subtracted from zero rather than negated, so that a zero component
        // is not written "-0.000000".
        offset = vector3::Zero() - *median;
    }

    offset_mover mover(limit, offset);
    for (geometry_conversion_result& task : tasks_) mover.move_task(task);
    main_logger_.notice(
        "SYS", 29, "Removed large offsets within " + std::to_string(tasks_.size()) + " products");
    main_logger_.notice("SYS", 30,
                        "Offset applied (" + fixed_six(offset.x()) + "," + fixed_six(offset.y()) +
                            "," + fixed_six(offset.z()) + ")");
    iterator_settings_.model_offset = std::vector<double>{offset.x(), offset.y(), offset.z()};
    return std::make_shared<taxonomy::direction3>(offset);
}

}  // namespace korvane::geom
