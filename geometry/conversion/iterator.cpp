/*
 * Builds the geometry iterator around a main converter, tears it down, and gives small accessors
 * over its tasks and log. Every constructor funnels into the one with filters and a thread count,
 * which checks the kernel and the thread count before the converter takes the kernel. With more
 * than one thread, destruction first stops the background task by setting the flag, waking any
 * held hand-over and waiting. It then merges each worker converter's log into the main log before
 * freeing that worker, and frees the main converter last.
 */
#include "korvane/geometry/conversion/iterator.h"

#include <stdexcept>
#include <utility>

#include "geometry/conversion/host_backlog.h"
#include "geometry/taxonomy/fixed_decimals.h"
#include "korvane/geometry/conversion/converter.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

geometry_conversion_result::geometry_conversion_result() = default;
geometry_conversion_result::geometry_conversion_result(geometry_conversion_result&&) noexcept =
    default;
geometry_conversion_result& geometry_conversion_result::operator=(
    geometry_conversion_result&&) noexcept = default;
geometry_conversion_result::~geometry_conversion_result() = default;

namespace {

// Checked before the kernel is handed on, so that a refused construction
// leaves the kernel with the caller.
std::unique_ptr<kernels::abstract_kernel>& checked(
    std::unique_ptr<kernels::abstract_kernel>& kernel, int threads) {
    if (!kernel) throw std::invalid_argument("No geometry kernel to convert with");
    // Zero or negative counts are refused; exactly 1 is the count for which the destructor skips
    // stopping a background task.
    if (threads < 1) throw std::invalid_argument("The iterator needs at least one thread");
    return kernel;
}

}  // namespace

iterator::iterator(std::unique_ptr<kernels::abstract_kernel>&& kernel,
                   const geom::settings& settings_value, korvane::file* document,
                   korvane::logger& log)
    : iterator(std::move(kernel), settings_value, document, {}, 1, log) {}

iterator::iterator(std::unique_ptr<kernels::abstract_kernel>&& kernel,
                   const geom::settings& settings_value, korvane::file* document, int threads,
                   korvane::logger& log)
    : iterator(std::move(kernel), settings_value, document, {}, threads, log) {}

iterator::iterator(std::unique_ptr<kernels::abstract_kernel>&& kernel,
                   const geom::settings& settings_value, korvane::file* document,
                   const std::vector<instance_filter>& filters, int threads, korvane::logger& log)
    : iterator_settings_(settings_value),
      model_(document),
      filter_list_(filters),
      num_threads_(threads),
      geometry_library_(checked(kernel, threads)->geometry_library()),
      main_logger_(log) {
    // model_ and iterator_settings_ are already set by the initialiser list, so the converter gets
    // the settings as given.
    main_converter_ =
        std::make_unique<converter>(std::move(kernel), model_, iterator_settings_, main_logger_);
    // Whatever the mapping settled while the converter was built holds for
    // the iterator too.
    iterator_settings_ = main_converter_->settings();
}

iterator::~iterator() {
    if (num_threads_ != 1) {
        // Set before the wake below, so a hand-over woken from hold sees it and returns.
        stop_flag_ = true;
        {
            // A hand-over held back for the host looks at the flag again.
            const std::lock_guard<std::mutex> lock(list_mutex_);
            // Only a backlog that was made is woken.
            if (host_backlog_) host_backlog_->wake();
        }
        // Waits only for a task that was started; after it returns, the converters freed below are
        // no longer in use by it.
        if (background_task_.valid()) background_task_.wait();
    }
    for (std::unique_ptr<converter>& worker : worker_converters_) {
        // Each worker's log reaches the main log before that worker is freed.
        flush_worker_log(worker.get());
        worker.reset();
    }
    // The main converter goes last, after every worker.
    main_converter_.reset();
}

const std::string& iterator::unit_name() const { return main_converter_->mapping()->unit_name(); }

double iterator::unit_magnitude() const { return main_converter_->mapping()->unit_magnitude(); }

std::string iterator::getLog() const { return main_logger_.get_log(); }

std::vector<std::shared_ptr<taxonomy::item>> iterator::get_task_items() const {
    std::vector<std::shared_ptr<taxonomy::item>> items;
    items.reserve(tasks_.size());
    // One entry per task, in tasks_ order.
    for (const geometry_conversion_result& task : tasks_) items.push_back(task.item);
    return items;
}

std::vector<std::vector<express::base>> iterator::get_task_products() const {
    std::vector<std::vector<express::base>> products;
    for (const geometry_conversion_result& task : tasks_) {
        // A parallel task gives one list of all its products. Any other task gives one
        // single-product list per placement, so a task with three placements gives three lists.
        if (task.is_parallel()) {
            products.push_back(task.products);
            continue;
        }
        for (const auto& pair : task.product_placements) products.push_back({pair.first});
    }
    return products;
}

void iterator::validate_iterator_state() const {
    // Checked in this order, so an iterator that is not initialised reports that even when the
    // later conditions also hold.
    if (!initialized_) throw std::runtime_error("iterator not initialized");
    if (!has_elements_) throw std::runtime_error("No elements processed");
    if (exhausted_) throw std::runtime_error("iterator is exhausted");
}

void iterator::log_timepoints() const {
    static const char* const phases[] = {"Initializing mapping", "Performing mapping",
                                         "Geometry interpretation"};
    // Each phase is the gap between two consecutive time points, named by phases[k - 1]. With four
    // points, all three gaps are logged; with fewer, only the earlier phases are.
    for (std::size_t k = 1; k < time_points_.size(); ++k) {
        const std::chrono::duration<double, std::milli> took =
            time_points_[k] - time_points_[k - 1];
        main_logger_.notice("SYS", 28,
                            std::string(phases[k - 1]) + " took " + fixed_six(took.count()) + "ms");
    }
}

void iterator::flush_worker_log(converter* task_converter) {
    // Skipped when null, or when the converter already writes to the main logger, since appending
    // it would copy its lines into the same log.
    if (task_converter && &task_converter->logger() != &main_logger_) {
        main_logger_.append(task_converter->logger());
    }
}

}  // namespace korvane::geom
