// The walk: create and the sequential step on the caller's thread, next,
// and the hand-over of a finished task into the element lists.

#include <exception>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

void iterator::report_failures_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        main_logger_.error("GEO", 60, e);
        error_flag_ = true;
    } catch (...) {
        main_logger_.error("GEO", 61, "Unknown error creating geometry");
        error_flag_ = true;
    }
}

express::base iterator::create() {
    express::base made;
    report_failures_of([&] { made = create_shape_model_for_next_entity(); });
    return made;
}

express::base iterator::create_shape_model_for_next_entity() {
    while (next_task_ && *next_task_ < tasks_.size()) {
        geometry_conversion_result& task = tasks_[(*next_task_)++];
        // One failed task does not end the walk: it is reported, and what it
        // made before failing is still handed over.
        report_failures_of(
            [&] { create_element_(main_converter_.get(), iterator_settings_, &task); });
        if (task.elements.empty()) continue;
        process_finished_rep(&task, nullptr);
        return task.item ? task.item->instance : express::base();
    }
    return {};
}

express::base iterator::next() {
    validate_iterator_state();
    {
        const std::lock_guard<std::mutex> lock(list_mutex_);
        current_element_->reset();
        current_native_->reset();
    }
    if (!element_follows()) {
        main_logger_.set_product(std::nullopt);
        time_points_[3] = std::chrono::steady_clock::now();
        log_timepoints();
        exhausted_ = true;
        return {};
    }
    const std::lock_guard<std::mutex> lock(list_mutex_);
    ++current_element_;
    ++current_native_;
    return (*current_element_)->product;
}

bool iterator::element_follows() {
    if (num_threads_ != 1) return wait_for_element();
    // With one thread the following tasks are converted only when the
    // elements made so far are used up.
    if (!has_next_element()) create();
    return has_next_element();
}

bool iterator::has_next_element() {
    const std::lock_guard<std::mutex> lock(list_mutex_);
    return std::next(current_element_) != element_list_.end();
}

void iterator::process_finished_rep(geometry_conversion_result* task, converter* task_converter) {
    flush_worker_log(task_converter);
    if (task->elements.empty()) return;
    // The nodes are made before the lock is taken; under it they are only
    // spliced in.
    element_list elements;
    native_list natives;
    for (std::size_t k = 0; k < task->elements.size(); ++k) {
        elements.push_back(std::move(task->elements[k]));
        natives.push_back(k < task->native_elements.size() ? std::move(task->native_elements[k])
                                                           : nullptr);
    }
    task->elements.clear();
    task->native_elements.clear();

    const std::lock_guard<std::mutex> lock(list_mutex_);
    const auto first_element = elements.begin();
    const auto first_native = natives.begin();
    element_list_.splice(element_list_.end(), elements);
    native_list_.splice(native_list_.end(), natives);
    if (!has_elements_) {
        current_element_ = first_element;
        current_native_ = first_native;
        has_elements_ = true;
    }
    ++finished_tasks_;
    progress_percent_ = static_cast<std::int32_t>(finished_tasks_ * 100 / tasks_.size());
    element_arrived_.notify_all();
}

}  // namespace korvane::geom
