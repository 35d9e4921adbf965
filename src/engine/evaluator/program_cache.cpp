#include "engine/evaluator/program_cache.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/evaluator/statements.h"

namespace zerith {

namespace {

constexpr size_t MAX_ENTRIES = 1024;
// Syntax trees take roughly this many bytes per byte of source.
constexpr size_t TREE_BYTES_PER_SOURCE_BYTE = 16;
constexpr size_t MAX_BYTES = size_t{64} << 20;

// Least recently used first out, bounded in entries and in estimated bytes.
class ProgramCache {
public:
    CompiledPtr find(std::string_view key) {
        std::lock_guard lock(mutex_);
        if (!enabled_) return nullptr;
        auto it = index_.find(key);
        if (it == index_.end()) {
            ++stats_.misses;
            return nullptr;
        }
        ++stats_.hits;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->script;
    }

    void insert(std::string key, CompiledPtr script, size_t bytes) {
        std::lock_guard lock(mutex_);
        if (!enabled_ || bytes > MAX_BYTES || index_.contains(key)) return;
        order_.push_front(Entry{std::move(key), std::move(script), bytes});
        index_.emplace(order_.front().key, order_.begin());
        stats_.bytes += bytes;
        while (order_.size() > MAX_ENTRIES || stats_.bytes > MAX_BYTES) {
            stats_.bytes -= order_.back().bytes;
            index_.erase(order_.back().key);
            order_.pop_back();
        }
        stats_.entries = order_.size();
    }

    ProgramCacheStats stats() {
        std::lock_guard lock(mutex_);
        return stats_;
    }

    void configure(bool enabled) {
        std::lock_guard lock(mutex_);
        index_.clear();
        order_.clear();
        stats_ = {};
        enabled_ = enabled;
    }

private:
    struct Entry {
        std::string key;
        CompiledPtr script;
        size_t bytes;
    };
    std::mutex mutex_;
    bool enabled_ = true;
    std::list<Entry> order_;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    ProgramCacheStats stats_;
};

ProgramCache& cache() {
    static ProgramCache instance;
    return instance;
}

// Source, declarations and the variables' names and types (in the frame's
// order, which depends on the names alone), written over `key`. The
// separators cannot occur in a name or a type text.
void write_key(std::string& key, std::string_view source, const VariableFrame& variables,
               uint64_t declarations_version) {
    key.assign(source);
    key += '\0';
    key += std::to_string(declarations_version);
    for (const auto& [name, value] : variables) {
        key += '\0';
        key += name;
        key += '\x01';
        if (std::string_view flat = flat_type_name(value); !flat.empty()) key += flat;
        else key += type_of(value).text();
    }
}

// Found once per call: each use of a thread-local costs a look-up.
[[gnu::noinline]] std::string& key_buffer() {
    static thread_local std::string key;
    return key;
}

}  // namespace

uint64_t next_declarations_version() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

CompiledPtr cached_compile(std::string_view source, const VariableFrame& variables, const FunctionTable& functions,
                           uint64_t declarations_version, const ModuleLoader* loader,
                           const ModuleSet* already_imported) {
    if (loader) return compile_script(source, static_types(variables), functions, loader, already_imported);
    // A hit, the common case, allocates no key: the thread writes it over its last one.
    std::string& lookup = key_buffer();
    write_key(lookup, source, variables, declarations_version);
    if (CompiledPtr hit = cache().find(lookup)) return hit;
    std::string key = lookup;
    CompiledPtr script = compile_script(source, static_types(variables), functions, loader, already_imported);
    size_t bytes = key.size() + source.size() * TREE_BYTES_PER_SOURCE_BYTE;
    cache().insert(std::move(key), script, bytes);
    return script;
}

ProgramCacheStats program_cache_stats() { return cache().stats(); }

void configure_program_cache(bool enabled) { cache().configure(enabled); }

}  // namespace zerith
