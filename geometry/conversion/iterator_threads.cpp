// The walk on several threads: the scheduler that converts the tasks on its
// workers, the worker task, and the consumer's wait for the next element.

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "geometry/conversion/host_backlog.h"
#include "geometry/conversion/iterator_workers.h"
#include "geometry/conversion/walk_flow.h"
#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

std::unique_ptr<korvane::logger> worker_logger_like(const korvane::logger& main) {
    auto made = std::make_unique<korvane::logger>();
    made->verbosity(main.verbosity());
    made->output_format(main.output_format());
    made->print_performance_stats_on_element(main.print_performance_stats_on_element());
    // Stored records are kept as records; text is gathered in the worker's
    // own buffer until it is appended.
    if (made->output_format() != korvane::logger::format::stored) {
        made->set_output(static_cast<std::ostream*>(nullptr), static_cast<std::ostream*>(nullptr));
    }
    return made;
}

express::base instance_of(const geometry_conversion_result& task) {
    return task.item ? task.item->instance : express::base();
}

}  // namespace

bool iterator::start_background_processing() {
    // Every worker reads the document at once: lazily indexed instances
    // are parsed and the indexes sorted now, so that reading changes
    // nothing.
    model_->prepare_concurrent_reads();
    background_task_ = std::async(std::launch::async, [this] { process_concurrently(); });
    return wait_for_element();
}

void iterator::process_concurrently() {
    // Whatever fails here outside a task's conversion (making a worker,
    // cloning the kernel) is reported as a failed creation and ends the
    // walk, which the consumer sees once the done flag is set.
    try {
        report_failures_of([this] {
            schedule_tasks();
            if (stop_flag_) return;
            std::size_t made = 0;
            {
                const std::lock_guard<std::mutex> lock(list_mutex_);
                made = element_list_.size();
            }
            main_logger_.status("\rDone creating geometry (" + std::to_string(made) + " objects)" +
                                std::string(8, '\t'));
        });
    } catch (...) {
        // The host's logger could not take the report either (a stream that
        // fails, say). Nobody is left to tell, and the consumer must not wait
        // for ever: the error flag is all it gets.
        error_flag_ = true;
    }
    // Last, after every use of the host's logger. Taking the lock once
    // more makes sure a consumer checking the flag is either before its
    // check or already waiting.
    done_flag_ = true;
    { const std::lock_guard<std::mutex> lock(list_mutex_); }
    element_arrived_.notify_all();
}

void iterator::make_workers(std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
        std::unique_ptr<korvane::logger> log = worker_logger_like(main_logger_);
        std::unique_ptr<kernels::abstract_kernel> kernel(main_converter_->kernel()->clone(*log));
        auto worker =
            std::make_unique<converter>(std::move(kernel), model_, iterator_settings_, *log);
        worker_loggers_.push_back(std::move(log));
        worker_converters_.push_back(std::move(worker));
    }
}

void iterator::schedule_tasks() {
    const std::size_t slots =
        std::min(static_cast<std::size_t>(num_threads_), static_cast<std::size_t>(tasks_.size()));
    make_workers(slots);
    // Finished tasks wait for the one before them to be handed over.
    const std::size_t look_ahead = impl::look_ahead_per_worker * slots;
    impl::host_backlog backlog(impl::backlog_per_worker * slots, impl::host_idle_after);
    {
        const std::lock_guard<std::mutex> lock(list_mutex_);
        host_backlog_ = &backlog;
    }
    struct forget_backlog {
        iterator* owner;
        ~forget_backlog() {
            const std::lock_guard<std::mutex> lock(owner->list_mutex_);
            owner->host_backlog_ = nullptr;
        }
    } forget{this};
    // Once the host stops the walk no task starts; those started are still
    // handed over.
    impl::iterator_workers workers(
        slots, tasks_.size(), look_ahead, stop_flag_,
        [this](std::size_t worker, std::size_t task) {
            convert_on_worker(worker_converters_[worker].get(), iterator_settings_, &tasks_[task]);
        },
        [this, &backlog](std::size_t worker, std::size_t task) {
            process_finished_rep(&tasks_[task], worker_converters_[worker].get());
            std::unique_lock<std::mutex> lock(list_mutex_);
            backlog.hold(
                lock, [this] { return static_cast<std::size_t>(element_list_.size() - consumed_); },
                stop_flag_);
        });
    workers.wait();
}

geometry_conversion_result* iterator::convert_on_worker(converter* worker, geom::settings s,
                                                        geometry_conversion_result* task) {
    try {
        create_element_(worker, std::move(s), task);
    } catch (const std::exception& e) {
        worker->logger().error("GEO", 52,
                               std::string("Exception '") + e.what() +
                                   "' occurred while iterator was creating a shape: ",
                               instance_of(*task));
        error_flag_ = true;
    } catch (...) {
        worker->logger().error(
            "GEO", 53,
            "Unknown exception occurred while iteartor was creating a shape: ", instance_of(*task));
        error_flag_ = true;
    }
    return task;
}

bool iterator::wait_for_element() {
    std::unique_lock<std::mutex> lock(list_mutex_);
    while (true) {
        // The flag is read before the count: set, it means every element is
        // already in the list.
        const bool done = done_flag_.load();
        if (consumed_ < element_list_.size()) {
            ++consumed_;
            if (host_backlog_) host_backlog_->took(element_list_.size() - consumed_);
            return true;
        }
        if (done) return false;
        // Woken by each hand-over and at the end.
        element_arrived_.wait_for(lock, impl::element_poll);
    }
}

}  // namespace korvane::geom
