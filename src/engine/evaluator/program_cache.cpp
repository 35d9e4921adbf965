#include "engine/evaluator/program_cache.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/evaluator/statements.h"
#include "platform/small_vector.h"

namespace zerith {

namespace {

constexpr size_t MAX_ENTRIES = 1024;
// Syntax trees take roughly this many bytes per byte of source.
constexpr size_t TREE_BYTES_PER_SOURCE_BYTE = 16;
constexpr size_t MAX_BYTES = size_t{64} << 20;

// Where a warm look-up finds an entry: its source and declarations.
struct WarmKey {
    std::string_view source;
    uint64_t version;
    bool operator==(const WarmKey&) const = default;
};

struct WarmKeyHash {
    size_t operator()(const WarmKey& key) const {
        return std::hash<std::string_view>{}(key.source) ^ (key.version * 0x9E3779B97F4A7C15ull);
    }
};

WarmKey warm_key(const WarmScript& warm) { return WarmKey{warm.source, warm.declarations_version}; }

// Names are short: compared in place rather than through a library call.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool same_variables(const WarmScript& warm, std::span<const std::string_view> names,
                    std::span<const uint32_t> kinds) {
    if (names.size() != warm.names.size()) return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (kinds[i] != warm.kinds[i] || !same_name(names[i], warm.names[i])) return false;
    return true;
}

// Least recently used first out, bounded in entries and in estimated bytes.
// An entry with variables of flat kinds is also found by its source and
// declarations alone (the last such entry cached for them).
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

    WarmPtr find_warm(WarmKey key, std::span<const std::string_view> names, std::span<const uint32_t> kinds) {
        std::lock_guard lock(mutex_);
        if (!enabled_) return nullptr;
        auto it = warm_.find(key);
        if (it == warm_.end() || !same_variables(*it->second->warm, names, kinds)) return nullptr;
        ++stats_.hits;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->warm;
    }

    void insert(std::string key, CompiledPtr script, size_t bytes, WarmPtr warm) {
        std::lock_guard lock(mutex_);
        if (!enabled_ || bytes > MAX_BYTES || index_.contains(key)) return;
        order_.push_front(Entry{std::move(key), std::move(script), bytes, std::move(warm)});
        const Entry& entry = order_.front();
        index_.emplace(entry.key, order_.begin());
        if (entry.warm) {
            // Re-keyed, not reassigned: a key views the source of the entry it leads to.
            warm_.erase(warm_key(*entry.warm));
            warm_.emplace(warm_key(*entry.warm), order_.begin());
        }
        stats_.bytes += bytes;
        while (order_.size() > MAX_ENTRIES || stats_.bytes > MAX_BYTES) {
            const Entry& last = order_.back();
            stats_.bytes -= last.bytes;
            index_.erase(last.key);
            if (auto warm = last.warm ? warm_.find(warm_key(*last.warm)) : warm_.end();
                warm != warm_.end() && &*warm->second == &last)
                warm_.erase(warm);
            order_.pop_back();
        }
        stats_.entries = order_.size();
    }

    ProgramCacheStats stats() {
        std::lock_guard lock(mutex_);
        ProgramCacheStats stats = stats_;
        stats.hits += recent_hits_.load(std::memory_order_relaxed);
        return stats;
    }

    // Read without the lock: only to skip work whose result insert() would drop.
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Changes whenever the cache is emptied, which makes what threads keep stale.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    // A hit served from what a thread keeps.
    void count_hit() { recent_hits_.fetch_add(1, std::memory_order_relaxed); }

    void configure(bool enabled) {
        std::lock_guard lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
        index_.clear();
        warm_.clear();
        order_.clear();
        stats_ = {};
        recent_hits_ = 0;
        enabled_ = enabled;
    }

private:
    struct Entry {
        std::string key;
        CompiledPtr script;
        size_t bytes;
        WarmPtr warm;
    };
    std::mutex mutex_;
    std::atomic<bool> enabled_{true};
    std::atomic<uint64_t> generation_{1};  // what threads keep starts at 0: stale
    std::atomic<uint64_t> recent_hits_{0};
    std::list<Entry> order_;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    std::unordered_map<WarmKey, std::list<Entry>::iterator, WarmKeyHash> warm_;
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

// The names and flat kinds of `variables`, in its order; false when one is
// of another kind. The names view the frame's.
struct FlatSignature {
    SmallVector<std::string_view, 4> names;
    SmallVector<uint32_t, 4> kinds;

    bool read(const VariableFrame& variables) {
        names.reserve(variables.size());
        kinds.reserve(variables.size());
        for (const auto& [name, value] : variables) {
            const uint32_t kind = flat_kind(value);
            if (!kind) return false;
            names.push_back(name);
            kinds.push_back(kind);
        }
        return true;
    }
    std::span<const std::string_view> name_span() const { return {names.begin(), names.size()}; }
    std::span<const uint32_t> kind_span() const { return {kinds.begin(), kinds.size()}; }
};

// What a call with variables of flat kinds needs to find `script` by its
// source; none when a variable has another type.
WarmPtr warm_of(std::string_view source, uint64_t declarations_version, const CompiledPtr& script,
                const VariableFrame& variables) {
    FlatSignature signature;
    if (!signature.read(variables)) return nullptr;
    auto warm = std::make_shared<WarmScript>();
    warm->source = source;
    warm->declarations_version = declarations_version;
    warm->script = script;
    warm->names.assign(signature.names.begin(), signature.names.end());
    warm->kinds.assign(signature.kinds.begin(), signature.kinds.end());
    if (script->single)
        warm->steps = StraightLine::lower(*std::get<ExpressionStmt>(script->statements.front()).expr,
                                          signature.name_span(), signature.kind_span());
    return warm;
}

// The warm scripts a thread found last; `generation` the cache's when they were.
struct RecentWarm {
    static constexpr size_t SIZE = 4;
    uint64_t generation = 0;
    WarmPtr scripts[SIZE];
    size_t next = 0;
};

// This thread's, found once per call.
[[gnu::noinline]] RecentWarm& recent_warm() {
    static thread_local RecentWarm recent;
    return recent;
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
    if (!cache().enabled()) return script;
    size_t bytes = key.size() + source.size() * TREE_BYTES_PER_SOURCE_BYTE;
    cache().insert(std::move(key), script, bytes, warm_of(source, declarations_version, script, variables));
    return script;
}

WarmPtr cached_warm(std::string_view source, uint64_t declarations_version, std::span<const std::string_view> names,
                    std::span<const uint32_t> kinds) {
    if (!cache().enabled()) return nullptr;
    RecentWarm& recent = recent_warm();
    if (const uint64_t generation = cache().generation(); recent.generation != generation) {
        recent = RecentWarm{};
        recent.generation = generation;
    }
    for (const WarmPtr& warm : recent.scripts) {
        if (warm && warm->source == source && warm->declarations_version == declarations_version &&
            same_variables(*warm, names, kinds)) {
            cache().count_hit();
            return warm;
        }
    }
    WarmPtr warm = cache().find_warm(WarmKey{source, declarations_version}, names, kinds);
    if (warm) recent.scripts[recent.next++ % RecentWarm::SIZE] = warm;
    return warm;
}

WarmPtr cached_warm(std::string_view source, uint64_t declarations_version, const VariableFrame& variables) {
    FlatSignature signature;
    if (!signature.read(variables)) return nullptr;
    return cached_warm(source, declarations_version, signature.name_span(), signature.kind_span());
}

ProgramCacheStats program_cache_stats() { return cache().stats(); }

void configure_program_cache(bool enabled) { cache().configure(enabled); }

}  // namespace zerith
