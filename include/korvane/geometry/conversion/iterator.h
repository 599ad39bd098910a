#pragma once

// The geometry iterator: the host's driver that turns the representations of
// a whole document into elements (element.h), one product at a time.
//
// File map: iterator.cpp (construction, accessors, the state check, timings,
// destruction), iterator_initialize.cpp (initialize: listing, mapping and
// merging the tasks), iterator_processing.cpp (create, next and the hand-over
// of a finished task), iterator_threads.cpp (the scheduler, its workers and
// the consumer's wait; the worker threads in iterator_workers.cpp),
// iterator_output.cpp (the elements of one task, get, get_native,
// get_object), iterator_offsets.cpp (offset removal), iterator_bounds.cpp
// (compute_bounds).

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/parse/instance.h"

namespace korvane {
class file;
class logger;
}  // namespace korvane

namespace korvane::geom {

namespace impl {
class host_backlog;
}

class converter;

// One conversion task of an iterator: a representation with the products
// that use it, and the elements made of it until they are handed over.
//
// A task is mapped either by `initialize` (with `no-parallel-mapping` true:
// `item` and `product_placements` are filled, `representation` and
// `products` stay empty) or when it is converted (`is_parallel`: the
// representation and the products wait there). `elements` and
// `native_elements` are parallel: entry k of `native_elements` is the native
// element that entry k of `elements` was made from, null when the element
// for the host is the native element itself.
//
// Move-only; the elements still held are deleted with the task.
struct KORVANE_GEOMETRY_API geometry_conversion_result {
    // A product and its placement (null: the identity).
    using product_placement = std::pair<express::base, std::shared_ptr<taxonomy::matrix4>>;

    // The mapping's index of the task, or its position after merging.
    int index = 0;
    // The representation's item; null until the task is mapped.
    std::shared_ptr<taxonomy::item> item;
    std::vector<product_placement> product_placements;
    // The representation still to be mapped; empty once mapped up front.
    express::base representation;
    // The products using the representation, as the mapping listed them;
    // empty once mapped up front.
    std::vector<express::base> products;
    std::vector<std::unique_ptr<native_element>> native_elements;
    std::vector<std::unique_ptr<element>> elements;

    geometry_conversion_result();
    geometry_conversion_result(geometry_conversion_result&&) noexcept;
    geometry_conversion_result& operator=(geometry_conversion_result&&) noexcept;
    geometry_conversion_result(const geometry_conversion_result&) = delete;
    geometry_conversion_result& operator=(const geometry_conversion_result&) = delete;
    ~geometry_conversion_result();

    // Whether the task is mapped while it is converted rather than by
    // `initialize`.
    bool is_parallel() const { return static_cast<bool>(representation); }
};

// Converts every representation of a document into elements and hands them
// to the host.
//
// Use: construct from a kernel, settings, the document, optional filters
// and a thread count; call `initialize` once; then take the current
// element with `get` (or `get_native`) and move on with `next` until `next`
// gives an empty handle:
//
//     geom::iterator it(kernels::construct(&doc, "mesh", s, log), s, &doc, log);
//     if (it.initialize()) {
//         do {
//             std::unique_ptr<geom::element> e = it.get();
//             ...
//         } while (it.next());
//     }
//
// Tasks. The mapping of the document's schema lists the representations to
// convert, each with the products that use it and pass every filter. With
// `no-parallel-mapping` true they are all mapped by `initialize`, which then
// also removes large offsets (`max-offset`, `apply-offset`; the offset
// applied is stored in `settings().model_offset`) and, with
// `permissive-shape-reuse` true, merges the tasks whose items are the same
// object (seen through collections of one child); both happen on the host's
// thread with the mapping's item cache on, so any thread count merges the
// same tasks and gives the same elements. Otherwise each task is mapped when
// it is converted.
//
// Elements. For each task the first product's representation is converted
// by the kernel; the other products reuse that conversion with their own
// placements. `iterator-output` selects what the host receives: a
// triangulation_element (absent or 0; the products of one task share one
// triangulation), the native_element itself (1), or a serialized_element
// (2; each with its own serialisation). With one thread elements come in
// task order; with several, task by task in the order the scheduler
// collects finished tasks (see Threads). Within a task they come in the
// order of its products. With `element-hierarchy` true, `get` adds the
// element's parents as plain elements (`get_object`), outermost first, the
// project left out.
//
// Failures do not stop the walk. A task whose conversion throws sets the
// error flag and hands over the elements it made before the failure; the
// walk goes on with the next task. With one thread it is logged on the
// host's logger (GEO060 with the exception's text, GEO061 "Unknown error
// creating geometry" for anything else). With several it is logged on the
// worker's logger, with the instance of the task's item when it has one
// (GEO052 "Exception '<text>' occurred while iterator was creating a
// shape: ", GEO053 "Unknown exception occurred while iteartor was creating
// a shape: "), and reaches the host's logger when the task is collected.
// A product whose serialisation or triangulation fails is dropped with the
// error GEO054 "Getting a serialized element from model failed." or GEO055
// "Getting a triangulation element from model failed." and sets the error
// flag; when this is the first product of a task, the whole task is
// dropped. A representation the mapping or kernel makes nothing of is
// dropped silently (the kernel reports unsupported kinds itself).
// `had_error_processing_elements` tells afterwards whether anything failed.
//
// Coordinates that are not finite (NaN, infinite, or overflowing once
// placements and unit factors are multiplied out) are handed over all the
// same, each such element with the warning GEO062 "Element geometry has
// non-finite coordinates.", its product as the instance, on the logger
// of the converter that made it (as GEO054 and GEO055); the error flag is
// set. What is looked at: of a triangulated element every vertex as
// placed by its placement (`unit_converted_matrix` when it has one, else
// `matrix`), and both placements; of a native or serialised element its
// placements, those of the native representation's conversion results and
// their products. The kernel's shapes are not looked into (the library has
// no kernel-neutral way to read them), so with native or serialised output
// only what lands in a placement is reported. A mesh that the products of
// a task share is passed over once.
//
// Log. On the host's logger: SYS027 "Created <n> tasks for <m> products"
// once the tasks are known; GEO050 with the mapping's message when listing
// the tasks failed; GEO051 "No representations encountered, aborting" when
// there is nothing to convert; SYS026 after merging; SYS029 and SYS030 after
// removing offsets; and at the end of the walk three SYS028 timings:
// "Initializing mapping took <ms>ms", "Performing mapping took <ms>ms" and
// "Geometry interpretation took <ms>ms".
//
// States, and what `next`, `get` and `get_native` do in them (each failure
// is a std::runtime_error with the text given):
//   - constructed: "iterator not initialized";
//   - initialised without elements (`initialize` returned false, or
//     `defer-processing-first-element` is true): "No elements processed";
//   - walking: allowed; the first element is current after `initialize`;
//   - exhausted (after `next` gave an empty handle): "iterator is
//     exhausted".
//
// Threads. A thread count of 1 converts on the caller's thread, task by
// task as `next` needs them. With a count N above 1, `initialize` first
// prepares the document for reading from several threads
// (korvane::file::prepare_concurrent_reads; its failure reaches the caller)
// and then starts a background scheduler, which converts the tasks on W =
// min(N, number of tasks) workers at once, each with its own converter (its
// own mapping and a clone of the kernel) and its own logger; the worker
// loggers copy the verbosity, format and per-element statistics of the
// host's logger and are appended to it as their tasks are handed over, and
// by the destructor. Each worker takes the next task in task order as soon
// as it is done with one, and finished tasks are handed over in that same
// order (by the worker that finishes the task due), so the elements come
// in task order at any thread count (no worker runs more than 8 W tasks
// ahead of the last handed over); the host's `next` waits for the next
// element. While the host takes elements, the workers wait whenever more
// than 256 W elements wait for it, until it has taken all but 32 W, so the
// walk's memory does not grow with the model; a host that has taken none
// for half a second (one waiting for `progress` to reach 100, say) is not
// waited for until it takes one. The walk ends once every task is handed
// over. When all are, the scheduler writes the status line "\rDone
// creating geometry (<n> objects)" followed by eight tabs to the host's
// logger, from its own thread. The scheduler's own failures (making a worker's converter,
// cloning the kernel) are logged as GEO060 (GEO061 for anything but a
// std::exception), set the error flag and end the walk; when the host's
// logger cannot take that report either (a stream that fails), the error
// flag alone tells, and the walk ends all the same. A count below 1 is
// refused by the constructors (std::invalid_argument).
//
// The document is read by every worker at once: the host does not change
// it until the walk has ended or the iterator is gone. Several iterators
// over one document at once (each walked on a thread of its own, whatever
// their thread counts) read it concurrently as well: the host calls
// korvane::file::prepare_concurrent_reads on the document once before it
// starts any of them. Only a single iterator with a count above 1 may
// leave that to its `initialize`; without the call, a lazily opened
// document crashes or loses elements when two iterators read it at once.
//
// Ownership: the iterator owns the kernel it is given (through its
// converter), the kernel's clones, its converters, mappings and worker
// loggers, the tasks and every element not yet taken. What `get`,
// `get_native` and `get_object` return belongs to the caller; elements of
// one task share their geometry. The document and the logger are not owned
// and must outlive the iterator; the document must not change while the
// iterator walks it.
//
// Thread safety: the iterator belongs to the host thread that owns it. Only
// `progress` and `had_error_processing_elements` may be called from any
// thread at any time; every other member, the accessors included, is for
// the owner thread alone. While a walk on several threads runs, the workers
// fill the tasks: `get_task_items` and `get_task_products` are asked before
// `initialize` starts the walk (or with deferred processing) or once `next`
// has reported the end. Meanwhile the scheduler writes to the host's
// logger from its own thread (the worker logs as it collects their tasks,
// and the status line at the end), so the host leaves the logger's
// settings, outputs and status line alone until the walk has ended; the
// logger's recording and `get_log` lock and may be used.
class KORVANE_GEOMETRY_API iterator {
  public:
    // The kernel is taken over and the settings copied; the converter is
    // built at once, so the mapping of the document's schema is made (its
    // plugin loaded when needed) and may settle the settings, which the
    // iterator then takes (see `settings`). Failures: std::invalid_argument
    // for a null kernel ("No geometry kernel to convert with") or a thread
    // count below 1 ("The iterator needs at least one thread"); the
    // converter's (no mapping for the schema, a null document). The kernel
    // stays with the caller when the constructor fails before the converter
    // takes it.
    iterator(std::unique_ptr<kernels::abstract_kernel>&& kernel,
             const geom::settings& settings_value, korvane::file* document, korvane::logger& log);
    iterator(std::unique_ptr<kernels::abstract_kernel>&& kernel,
             const geom::settings& settings_value, korvane::file* document, int threads,
             korvane::logger& log);
    // A product is converted only when every filter returns true for it.
    iterator(std::unique_ptr<kernels::abstract_kernel>&& kernel,
             const geom::settings& settings_value, korvane::file* document,
             const std::vector<instance_filter>& filters, int threads, korvane::logger& log);
    iterator(const iterator&) = delete;
    iterator& operator=(const iterator&) = delete;
    // With several threads, stops the scheduler from starting further
    // tasks and waits for it: the running tasks finish and are collected,
    // and no "Done creating geometry" line is written. Then appends the
    // worker loggers to the host's and deletes the converters (the kernel
    // and its clones with them), the tasks and every element not taken.
    ~iterator();

    // The settings of the conversion: the caller's as the mapping settled
    // them, with `model_offset` once an offset was removed.
    const geom::settings& settings() const { return iterator_settings_; }
    korvane::file* file() const { return model_; }
    std::vector<instance_filter>& filters() { return filter_list_; }
    const std::vector<instance_filter>& filters() const { return filter_list_; }
    // The model's length unit as the mapping reports it.
    const std::string& unit_name() const;
    double unit_magnitude() const;
    // Whether a task, a serialisation or a triangulation failed.
    bool had_error_processing_elements() const { return error_flag_.load(); }
    // The share of tasks handed over, 0 to 100; tasks that yield no element
    // never count.
    int progress() const { return progress_percent_.load(); }
    // What the host's logger has gathered in its own buffer.
    std::string getLog() const;
    // The box of `compute_bounds`; default points until it ran.
    const taxonomy::point3& bounds_min() const { return bounds_lower_; }
    const taxonomy::point3& bounds_max() const { return bounds_upper_; }
    // Per task in task order, its item (null when not mapped yet). With
    // several threads the workers fill the tasks while they walk: ask for
    // the items before, or once `next` has reported the end.
    std::vector<std::shared_ptr<taxonomy::item>> get_task_items() const;
    // Per task in task order: the products of a task still to be mapped as
    // one list; for a task mapped by `initialize` one list per product.
    // With several threads the workers fill the tasks while they walk: ask
    // for the tasks before, or once `next` has reported the end.
    std::vector<std::vector<express::base>> get_task_products() const;

    // Lists and prepares the tasks and converts up to the first element
    // (see above). True when an element is current, or with deferred
    // processing when there are tasks. Runs once: later calls return the
    // first result and do nothing. A failure other than those logged (the
    // mapping up front, offsets, "ApplyOffset setting must be a vector of
    // size 3") leaves the iterator uninitialised.
    bool initialize();

    // Converts the following tasks until one yields elements, and returns
    // the model instance of that task's item; an empty handle when no task
    // is left. `initialize` and `next` call it; a host does not need to.
    express::base create();
    // Moves to the next element, deleting what was not taken of the current
    // one. Returns the product of the new current element, or an empty handle
    // at the end (once; then the iterator is exhausted).
    express::base next();
    // Hands over the current element; std::runtime_error "current element
    // has already been retrieved" the second time.
    std::unique_ptr<element> get();
    // Hands over the native element the current element was made from;
    // std::runtime_error "native output is returned by get(); use
    // get() instead" with native output, "current native element has
    // already been retrieved" the second time.
    std::unique_ptr<native_element> get_native();
    // A plain element (no geometry) describing the instance of that id: its
    // type, GlobalId and Name (of a root instance), its parent and the
    // placement of its item (of a geometry item). A failure is logged as
    // GEO058 with its text (GEO059 "Unknown error returning product" for
    // anything but a std::exception) and what was gathered before it is
    // returned. Usable at any time after construction.
    std::unique_ptr<element> get_object(int id);

    // The axis-aligned box of the model, read with `bounds_min` and
    // `bounds_max` (empty: +infinity to -infinity). A point with a
    // coordinate that is not finite never enters it. With geometry: of
    // every vertex of every element still to come, placed; this consumes
    // the walk. It fails first as `get` and `next` do in the wrong state,
    // then with std::logic_error "Exact bounds need triangulated elements"
    // for any output but triangulated; neither failure consumes anything.
    // Without geometry: of the placements of the products of a fresh task
    // list; the iterator's state is not touched.
    void compute_bounds(bool with_geometry);

    // The hand-over of a finished task to the element lists, with the log of
    // the converter that made it (null: the host's own). Part of the
    // processing; hosts do not call it.
    void process_finished_rep(geometry_conversion_result* task, converter* task_converter);
    // The scheduler that `initialize` runs in the background with several
    // threads. Part of the processing; hosts do not call it.
    void process_concurrently();

  private:
    using element_list = std::list<std::unique_ptr<element>>;
    using native_list = std::list<std::unique_ptr<native_element>>;

    void validate_iterator_state() const;
    void log_timepoints() const;
    // initialize's steps.
    void list_tasks();
    void map_tasks_up_front(std::vector<geometry_conversion_task>& listed);
    void merge_shared_shapes();
    std::size_t count_products() const;
    std::shared_ptr<taxonomy::direction3> remove_offset_();
    // Runs a step of the walk; a failure is logged on the host's logger as
    // GEO060 with its text (GEO061 "Unknown error creating geometry" for
    // anything but a std::exception) and sets the error flag.
    void report_failures_of(const std::function<void()>& step);
    // The sequential step behind `create`.
    express::base create_shape_model_for_next_entity();
    // Fills a task's elements with `task_converter`.
    void create_element_(converter* task_converter, geom::settings s,
                         geometry_conversion_result* task);
    std::unique_ptr<element> process_based_on_settings(geom::settings s, native_element* native,
                                                       korvane::logger& log,
                                                       triangulation_element* previous);
    // The parents of an element (by the id of its parent), outermost first.
    std::vector<std::shared_ptr<element>> parent_chain(const element& child);
    void flush_worker_log(converter* task_converter);
    // Whether an element follows the current one in the lists.
    bool has_next_element();
    // Whether another element is there for `next` to move to, converting
    // (one thread) or waiting (several) as needed.
    bool element_follows();
    // With several threads: prepares the document, starts the scheduler
    // and waits for the first element.
    bool start_background_processing();
    // The scheduler's steps: the workers, then the tasks.
    void make_workers(std::size_t count);
    void schedule_tasks();
    // One task on one worker: never throws; a failure is logged on the
    // worker's logger.
    geometry_conversion_result* convert_on_worker(converter* worker, geom::settings s,
                                                  geometry_conversion_result* task);
    // The consumer's wait for the next element with several threads: false
    // once every element is consumed and the scheduler is done.
    bool wait_for_element();

    // Set when every task has been handed over by background processing.
    std::atomic<bool> done_flag_{false};
    // Set by the destructor to stop background processing.
    std::atomic<bool> stop_flag_{false};
    std::atomic<bool> error_flag_{false};
    std::atomic<std::int32_t> progress_percent_{0};
    std::vector<geometry_conversion_result> tasks_;
    // The next task to convert on the caller's thread; unset until
    // `initialize` starts converting.
    std::optional<std::size_t> next_task_;
    // Every element handed over so far, in hand-out order; a node is emptied
    // when its element is taken or passed, never removed.
    element_list element_list_;
    // Parallel to element_list_.
    native_list native_list_;
    element_list::iterator current_element_;
    native_list::iterator current_native_;
    // Guards the two lists, the two positions and has_elements_.
    mutable std::mutex list_mutex_;
    // Wakes the consumer waiting for an element (with list_mutex_).
    std::condition_variable element_arrived_;
    // The first element has arrived: the positions are valid.
    bool has_elements_ = false;
    bool exhausted_ = false;
    // Elements taken by the consumer with background processing.
    std::uint64_t consumed_ = 0;
    // While the workers run: what holds their hand-overs back when the
    // consumer falls behind (under list_mutex_).
    impl::host_backlog* host_backlog_ = nullptr;
    geom::settings iterator_settings_;
    korvane::file* model_;
    std::vector<instance_filter> filter_list_;
    int num_threads_;
    std::string geometry_library_;
    korvane::logger& main_logger_;
    std::unique_ptr<converter> main_converter_;
    // One per worker of background processing.
    std::vector<std::unique_ptr<converter>> worker_converters_;
    std::vector<std::unique_ptr<korvane::logger>> worker_loggers_;
    taxonomy::point3 bounds_lower_;
    taxonomy::point3 bounds_upper_;
    // Background processing; not started with one thread.
    std::future<void> background_task_;
    // Start of initialize, tasks listed, tasks prepared, end of the walk.
    std::array<std::chrono::steady_clock::time_point, 4> time_points_;
    bool init_result_ = false;
    bool initialized_ = false;
    // Tasks handed over: the numerator of the progress.
    std::uint64_t finished_tasks_ = 0;
};

}  // namespace korvane::geom
