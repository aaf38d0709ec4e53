// A stand-in for the NVIDIA driver library: the same versioned entry points,
// host memory as device memory, every call counted, results scriptable per
// test. Module images are searched for their symbols (an ELF image, a fat
// binary holding one, or the fake's own text image), so a name binds only
// when the loaded image defines it.
#include "tests/gpu/fakecuda/FakeCuda.h"

#include "gpu/cuda/CUDADriverCalls.h"

#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Plays the driver from one State behind one lock: tests script and inspect it through the
// FakeCuda functions while the back-end calls the cu entry points. An entry point takes the lock,
// counts itself and returns an injected result before it touches anything; otherwise it checks
// what it needs and does its work at once in host memory. Streams and events therefore order
// nothing and are only recorded. Contexts, modules and events are heap objects whose addresses
// serve as handles, and the sets in State tell live handles from dead ones. FakeCudaReset frees
// whatever a test left behind.
constexpr CUresult ErrorInvalidValue = 1;
constexpr CUresult ErrorOutOfMemory = 2;
constexpr CUresult ErrorNotInitialized = 3;
constexpr CUresult ErrorNoDevice = 100;
constexpr CUresult ErrorInvalidDevice = 101;
constexpr CUresult ErrorInvalidImage = 200;
constexpr CUresult ErrorInvalidContext = 201;
constexpr CUresult ErrorInvalidHandle = 400;
constexpr CUresult ErrorNotFound = 500;

struct Device {
    std::string name;
    int major = 0;
    int minor = 0;
    std::uint64_t total = 0;
    // Stays as the test gave it; allocations are not taken off.
    std::uint64_t free = 0;
};

// Its address is the handle the caller gets; the device ordinal is all it has to remember.
struct Context {
    int device = 0;
};

// One name found in a module image. With function false it is a data object, which only
// cuModuleGetGlobal_v2 will hand out.
struct Symbol {
    bool function = false;
    std::uint64_t size = 0;
    // A function's parameter sizes in bytes, when the image gives them.
    std::vector<int> parameters;
};

// What the fake knows of a function handle, for recording launches.
struct FunctionInfo {
    std::string name;
    std::vector<int> parameters;
};

// The last launch of a kernel: geometry, stream and parameter values.
struct Launch {
    unsigned grid[3] = {};
    unsigned block[3] = {};
    void* stream = nullptr;
    std::vector<std::uint64_t> values;
};

// The storage behind a module's data symbol; its address is given out as the device address.
struct Global {
    std::vector<unsigned char> bytes;
};

struct Module {
    Context* context = nullptr;
    std::map<std::string, Symbol> symbols;
    // Filled at the first lookup of a name, so later lookups return the same address until the
    // module is deleted.
    std::map<std::string, std::unique_ptr<Global>> globals;
    // The int only provides a unique address; its value is not used.
    std::map<std::string, std::unique_ptr<int>> functions;  // handles
};

// Lets `skip` calls pass, then answers `times` calls with the result. With skip 1 and times 2, the
// first call passes, the second and third get the result and the fourth passes. A negative times
// never runs out.
struct Injection {
    CUresult result;
    int skip;
    int times;
};

struct Event {
    CUstream stream = nullptr;
};

struct State {
    // Guards the fields below. Helpers such as Enter, Stack and Current do not take it themselves
    // and count on the caller holding it.
    std::recursive_mutex lock;
    CUresult initResult = 0;
    // CUDA's encoding, 1000 times the major version plus 10 times the minor, so this is 13.0.
    // FakeCudaReset puts the same value back.
    int version = 13000;
    bool initialised = false;
    std::vector<Device> devices;
    std::map<std::string, std::vector<Injection>> injections;
    std::map<std::string, int> counts;
    std::set<Context*> contexts;
    std::set<Module*> modules;
    // Live blocks only, from address to the size asked for.
    std::map<std::uint64_t, std::size_t> allocations;
    std::set<void*> hostBlocks;
    // Addresses only. The memory belongs to the caller, so a reset forgets it without freeing it.
    std::set<void*> registered;
    std::set<void*> streams;
    std::set<Event*> events;
    // One stack per thread, the last entry being that thread's current context.
    std::map<std::thread::id, std::vector<Context*>> stacks;
    std::uint64_t lastAlloc = 0;
    float elapsed = 0.0f;
    unsigned lastEventFlags = 0;
    void* lastCopyStream = nullptr;
    // Keyed by handle address. Entries must go when their module does, or a new handle at the same
    // address could be taken for the old kernel.
    std::map<void*, FunctionInfo> functions;
    // Keyed by kernel name: a new launch replaces the last one, and the record outlives the
    // module.
    std::map<std::string, Launch> launches;
};

State& S()
{
    static State* state = new State;  // outlives every thread and static destructor
    return *state;
}

// Counts the call and gives the injected result, 0 when none applies.
CUresult Enter(const char* call)
{
    State& s = S();
    // Counted before the injections are looked at, so calls that fail by script count too.
    s.counts[call]++;
    auto found = s.injections.find(call);
    if (found == s.injections.end())
        return 0;
    // The first injection that is ready answers, and those behind it are not touched by that call.
    // Two injections with skip 0 and times 1 thus answer the first and the second call.
    for (Injection& injection : found->second) {
        if (injection.skip > 0) {
            injection.skip--;
            continue;
        }
        // Used up, but left in the list; the search goes on to the next injection.
        if (injection.times == 0)
            continue;
        // Only positive counts go down, which is why a negative one lasts until the reset.
        if (injection.times > 0)
            injection.times--;
        return injection.result;
    }
    return 0;
}

std::vector<Context*>& Stack()
{
    // A thread seen for the first time gets an empty stack here.
    return S().stacks[std::this_thread::get_id()];
}

Context* Current()
{
    std::vector<Context*>& stack = Stack();
    return stack.empty() ? nullptr : stack.back();
}

// Drops the launch records' view of a module's function handles.
void ForgetFunctions(Module& module)
{
    // Needs the module's handles still alive, since their addresses are the keys; call it before
    // deleting the module.
    for (auto& function : module.functions)
        S().functions.erase(function.second.get());
}

// Goes first in an entry point. The guard it declares holds the lock until the function returns,
// and an injected result leaves before arguments are checked or state changes.
#define FAKE_ENTER(name)                                          \
    std::lock_guard<std::recursive_mutex> hold(S().lock);         \
    if (CUresult injected = Enter(name); injected != 0)           \
        return injected;

// Use it after FAKE_ENTER, because Current reads the shared stacks.
#define FAKE_NEED_CONTEXT()        \
    if (Current() == nullptr)      \
        return ErrorInvalidContext;

// Reads the ELF symbol table of `image` (`size` bytes); false when it is not
// a 64-bit ELF image that fits.
bool ReadElfSymbols(const unsigned char* image, std::uint64_t size, Module& module)
{
    // The size is tested first so that the magic and the header lie within the image.
    if (size < sizeof(Elf64_Ehdr) || std::memcmp(image, ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64)
        return false;
    Elf64_Ehdr header;
    // Copied out because an image found inside a fat binary can start at an unaligned address.
    std::memcpy(&header, image, sizeof header);
    // Entries are read in steps of sizeof(Elf64_Shdr), 64 bytes, so the header must state that
    // size. A table at 1000 with 10 entries needs an image of at least 1640 bytes.
    if (header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > size)
        return false;
    // Does not check the index; both callers keep it below e_shnum.
    auto section = [&](unsigned index) {
        Elf64_Shdr out;
        std::memcpy(&out, image + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof out);
        return out;
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr table = section(i);
        // The sh_link of a symbol table is the index of the string table that holds its names, so
        // it has to be a valid section.
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header.e_shnum)
            continue;
        Elf64_Shdr names = section(table.sh_link);
        // Symbols read before this point stay in `module`; the loader discards the whole module on
        // false.
        if (table.sh_offset + table.sh_size > size || names.sh_offset + names.sh_size > size)
            return false;
        // Only whole entries are read; a shorter remainder at the end is ignored.
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image + table.sh_offset + at, sizeof symbol);
            int type = ELF64_ST_TYPE(symbol.st_info);
            // Passes over section, file and untyped symbols, and names that would start outside
            // the string table.
            if ((type != STT_FUNC && type != STT_OBJECT) || symbol.st_name >= names.sh_size)
                continue;
            const char* name = reinterpret_cast<const char*>(image + names.sh_offset + symbol.st_name);
            // Keeps a name without a closing NUL from running past the string table.
            std::size_t length = strnlen(name, names.sh_size - symbol.st_name);
            // Parameter sizes stay empty here, so a launch of a kernel from an ELF image records
            // its geometry but no values.
            module.symbols[std::string(name, length)] = Symbol{type == STT_FUNC, symbol.st_size, {}};
        }
    }
    return true;
}

// The fake's own image: "FAKECUBIN\n" then lines "f NAME" and "g NAME SIZE",
// ended by a NUL.
bool ReadTextImage(const char* image, Module& module)
{
    static const char magic[] = "FAKECUBIN\n";
    // sizeof includes the closing NUL, hence the minus one: ten characters are compared, and the
    // same ten are skipped below.
    if (std::strncmp(image, magic, sizeof magic - 1) != 0)
        return false;
    const char* at = image + sizeof magic - 1;
    while (*at != '\0') {
        const char* end = std::strchr(at, '\n');
        std::string line = end ? std::string(at, end) : std::string(at);
        // A last line without a newline moves the cursor to the NUL, which ends the loop.
        at = end ? end + 1 : at + line.size();
        // The name begins at index 2, so shorter lines have none; lines with another first letter
        // are ignored.
        if (line.size() > 2 && line[0] == 'f') {
            // "f NAME [SIZE...]": the sizes are the kernel's parameters.
            std::size_t blank = line.find(' ', 2);
            Symbol symbol{true, 0, {}};
            // For "f add 8 4" the blanks at 5 and 7 give the sizes 8 and 4, and the name is "add".
            // Without a blank there are no sizes and the name takes the rest of the line. This
            // `at` hides the outer cursor, which has already moved on.
            for (std::size_t at = blank; at != std::string::npos; at = line.find(' ', at + 1))
                symbol.parameters.push_back(std::atoi(line.c_str() + at + 1));
            module.symbols[line.substr(2, blank == std::string::npos ? std::string::npos : blank - 2)] = symbol;
        }
        else if (line.size() > 2 && line[0] == 'g') {
            std::size_t blank = line.find(' ', 2);
            if (blank == std::string::npos)
                continue;
            // "g table 64" gives a 64-byte object named "table"; a line without a size was skipped
            // above.
            module.symbols[line.substr(2, blank - 2)] =
                Symbol{false, std::strtoull(line.c_str() + blank + 1, nullptr, 10), {}};
        }
    }
    return true;
}

// A fat binary: a 16-byte header (magic, version, header size, payload
// size) whose payload holds the device images; the first ELF image in it
// gives the symbols.
bool ReadFatBinary(const unsigned char* image, Module& module)
{
    std::uint32_t magic;
    std::uint16_t headerSize;
    std::uint64_t payload;
    std::memcpy(&magic, image, 4);
    if (magic != 0xBA55ED50u)
        return false;
    std::memcpy(&headerSize, image + 6, 2);
    std::memcpy(&payload, image + 8, 8);
    // The loader is given no length, so the header's own figures bound the search: 16 and 1000
    // make 1016 bytes.
    std::uint64_t size = headerSize + payload;
    // A payload over 1 GiB is refused before the search starts, which limits how far it can read.
    if (payload > (1ull << 30))
        return false;
    // Looks at every byte offset, so the layout of the payload's entries need not be known. The
    // first match decides, even when reading it fails.
    for (std::uint64_t at = headerSize; at + SELFMAG <= size; ++at)
        if (std::memcmp(image + at, ELFMAG, SELFMAG) == 0)
            return ReadElfSymbols(image + at, size - at, module);
    return false;
}

}  // namespace

// The entry points must have exactly the engine's declared signatures.
#define FAKE_CHECK_SIGNATURE(member, symbol, params) \
    extern "C" CUresult symbol params;
// Functions with C linkage cannot be overloaded, so a definition below whose parameters differ
// from the engine's declaration does not compile.
DOVRIN_CUDA_DRIVER_CALLS(FAKE_CHECK_SIGNATURE)
#undef FAKE_CHECK_SIGNATURE

extern "C" {

// Frees first and clears afterwards, since these containers hold the only owning pointers. Handles
// given out before are dead from here on, so the back-end must be gone by then.
void FakeCudaReset()
{
    State& s = S();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    for (Context* context : s.contexts)
        delete context;
    // Takes the module's globals and function handles with it; the launch lookup that still points
    // at those handles is emptied below.
    for (Module* module : s.modules)
        delete module;
    for (auto& block : s.allocations)
        std::free(reinterpret_cast<void*>(block.first));
    for (void* block : s.hostBlocks)
        std::free(block);
    for (Event* event : s.events)
        delete event;
    // Streams are kept as void pointers and have to be deleted as the int they were created as.
    for (void* stream : s.streams)
        delete static_cast<int*>(stream);
    s.contexts.clear();
    s.modules.clear();
    s.allocations.clear();
    s.hostBlocks.clear();
    s.registered.clear();
    s.streams.clear();
    s.events.clear();
    s.stacks.clear();
    s.devices.clear();
    s.injections.clear();
    s.counts.clear();
    s.initResult = 0;
    s.version = 13000;
    s.initialised = false;
    s.lastAlloc = 0;
    s.elapsed = 0.0f;
    s.lastEventFlags = 0;
    s.lastCopyStream = nullptr;
    s.functions.clear();
    s.launches.clear();
}

// What cuInit will return; with anything but 0 it does not mark the driver as initialised.
void FakeCudaSetInitResult(int result)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    S().initResult = result;
}

void FakeCudaSetDriverVersion(int version)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    S().version = version;
}

// Ordinals follow the order of these calls, beginning with 0.
void FakeCudaAddDevice(const char* name, int major, int minor, std::uint64_t totalBytes,
                       std::uint64_t freeBytes)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    S().devices.push_back(Device{name, major, minor, totalBytes, freeBytes});
}

// `call` is the name given to FAKE_ENTER, without a version suffix: "cuMemAlloc" scripts
// cuMemAlloc_v2. A name no entry point uses is accepted and has no effect. Several injections for
// one call are kept in the order they were added.
void FakeCudaInjectResult(const char* call, int result, int skip, int times)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    S().injections[call].push_back(Injection{result, skip, times});
}

void FakeCudaSetElapsedMilliseconds(float milliseconds)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    S().elapsed = milliseconds;
}

// Takes the same unsuffixed names as FakeCudaInjectResult; a call that was not made counts 0.
int FakeCudaCallCount(const char* call)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    auto found = S().counts.find(call);
    return found == S().counts.end() ? 0 : found->second;
}

int FakeCudaLiveContexts()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return int(S().contexts.size());
}

int FakeCudaLiveModules()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return int(S().modules.size());
}

int FakeCudaLiveAllocations()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return int(S().allocations.size());
}

// The size of the last request to get past injection, even if the allocation then failed.
std::uint64_t FakeCudaLastAllocBytes()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return S().lastAlloc;
}

// Answers for the calling thread only.
void* FakeCudaCurrentContext()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return Current();
}

int FakeCudaContextDevice(void* context)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    Context* found = static_cast<Context*>(context);
    // The address is looked up before it is followed, so a destroyed context gives -1.
    return S().contexts.count(found) ? found->device : -1;
}

unsigned FakeCudaLastEventFlags()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return S().lastEventFlags;
}

// Returns how many values the launch had, or -1 when the kernel has not been launched. With 5
// values and a capacity of 3 it copies 3 and returns 5, so callers can notice a short buffer.
// `grid` and `block` may be null.
int FakeCudaLastLaunch(const char* kernel, std::uint64_t* values, int capacity, unsigned* grid, unsigned* block)
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    auto found = S().launches.find(kernel);
    if (found == S().launches.end())
        return -1;
    const Launch& launch = found->second;
    for (int i = 0; i < 3; ++i) {
        if (grid != nullptr)
            grid[i] = launch.grid[i];
        if (block != nullptr)
            block[i] = launch.block[i];
    }
    for (int i = 0; i < int(launch.values.size()) && i < capacity; ++i)
        values[i] = launch.values[i];
    return int(launch.values.size());
}

// Set by the asynchronous copies alone; a synchronous copy leaves the earlier value.
void* FakeCudaLastCopyStream()
{
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    return S().lastCopyStream;
}

// ---- driver entry points ----

CUresult cuInit(unsigned flags)
{
    FAKE_ENTER("cuInit");
    if (flags != 0)
        return ErrorInvalidValue;
    // An injected result has returned before this point and leaves the driver uninitialised, as a
    // scripted failure does.
    if (S().initResult == 0)
        S().initialised = true;
    return S().initResult;
}

// Needs no cuInit, so the version can be asked first.
CUresult cuDriverGetVersion(int* version)
{
    FAKE_ENTER("cuDriverGetVersion");
    if (version == nullptr)
        return ErrorInvalidValue;
    *version = S().version;
    return 0;
}

// Stands before the argument checks, so an uninitialised driver is reported ahead of a bad
// ordinal.
#define FAKE_NEED_INIT()        \
    if (!S().initialised)       \
        return ErrorNotInitialized;

CUresult cuDeviceGetCount(int* count)
{
    FAKE_ENTER("cuDeviceGetCount");
    FAKE_NEED_INIT();
    *count = int(S().devices.size());
    return 0;
}

CUresult cuDeviceGet(CUdevice* device, int ordinal)
{
    FAKE_ENTER("cuDeviceGet");
    FAKE_NEED_INIT();
    if (ordinal < 0 || ordinal >= int(S().devices.size()))
        return ErrorInvalidDevice;
    *device = ordinal;
    return 0;
}

// A device handle is simply its ordinal, which makes the list's range the whole test. The caller
// holds the lock.
static bool ValidDevice(CUdevice device)
{
    return device >= 0 && device < int(S().devices.size());
}

CUresult cuDeviceGetName(char* name, int length, CUdevice device)
{
    FAKE_ENTER("cuDeviceGetName");
    FAKE_NEED_INIT();
    if (!ValidDevice(device))
        return ErrorInvalidDevice;
    if (name == nullptr || length <= 0)
        return ErrorInvalidValue;
    const std::string& text = S().devices[device].name;
    // Leaves room for the NUL: with length 5, "Fake GPU 0" is cut to "Fake".
    std::size_t copied = std::min<std::size_t>(text.size(), std::size_t(length) - 1);
    std::memcpy(name, text.data(), copied);
    name[copied] = '\0';
    return 0;
}

CUresult cuDeviceComputeCapability(int* major, int* minor, CUdevice device)
{
    FAKE_ENTER("cuDeviceComputeCapability");
    FAKE_NEED_INIT();
    if (!ValidDevice(device))
        return ErrorInvalidDevice;
    *major = S().devices[device].major;
    *minor = S().devices[device].minor;
    return 0;
}

CUresult cuDeviceTotalMem_v2(std::size_t* bytes, CUdevice device)
{
    FAKE_ENTER("cuDeviceTotalMem");
    FAKE_NEED_INIT();
    if (!ValidDevice(device))
        return ErrorInvalidDevice;
    *bytes = S().devices[device].total;
    return 0;
}

// Knows a single attribute, the threads per block, as 1024; others succeed with the value 0.
CUresult cuDeviceGetAttribute(int* value, int attribute, CUdevice device)
{
    FAKE_ENTER("cuDeviceGetAttribute");
    FAKE_NEED_INIT();
    if (!ValidDevice(device))
        return ErrorInvalidDevice;
    *value = attribute == CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK ? 1024 : 0;
    return 0;
}

CUresult cuCtxCreate_v2(CUcontext* context, unsigned flags, CUdevice device)
{
    FAKE_ENTER("cuCtxCreate");
    FAKE_NEED_INIT();
    if (!ValidDevice(device))
        return ErrorInvalidDevice;
    if (flags != 0)
        return ErrorInvalidValue;
    Context* made = new Context{device};
    S().contexts.insert(made);
    // A new context is current at once on the creating thread, above the one that was current
    // before; a pop brings that one back.
    Stack().push_back(made);
    *context = reinterpret_cast<CUcontext>(made);
    return 0;
}

CUresult cuCtxDestroy_v2(CUcontext context)
{
    FAKE_ENTER("cuCtxDestroy");
    Context* found = reinterpret_cast<Context*>(context);
    if (!S().contexts.count(found))
        return ErrorInvalidContext;
    // The driver unloads what is left of the context's modules.
    for (auto module = S().modules.begin(); module != S().modules.end();) {
        // Erasing yields the next iterator, so the loop advances by itself only when the module is
        // kept.
        if ((*module)->context == found) {
            ForgetFunctions(**module);
            delete *module;
            module = S().modules.erase(module);
        } else {
            ++module;
        }
    }
    // The driver takes a destroyed context off the stack of every thread.
    for (auto& stack : S().stacks)
        stack.second.erase(std::remove(stack.second.begin(), stack.second.end(), found),
                           stack.second.end());
    // Allocations, streams and events are not tied to a context here, so they stay live until
    // destroyed or reset.
    S().contexts.erase(found);
    delete found;
    return 0;
}

CUresult cuCtxPushCurrent_v2(CUcontext context)
{
    FAKE_ENTER("cuCtxPushCurrent");
    Context* found = reinterpret_cast<Context*>(context);
    if (!S().contexts.count(found))
        return ErrorInvalidContext;
    // The same context may be pushed more than once, and each push needs its own pop.
    Stack().push_back(found);
    return 0;
}

CUresult cuCtxPopCurrent_v2(CUcontext* context)
{
    FAKE_ENTER("cuCtxPopCurrent");
    std::vector<Context*>& stack = Stack();
    if (stack.empty())
        return ErrorInvalidContext;
    // The caller may pass null when it does not want the popped context.
    if (context != nullptr)
        *context = reinterpret_cast<CUcontext>(stack.back());
    stack.pop_back();
    return 0;
}

// Work is already done when its call returns, so there is nothing to wait for; tests read the
// count.
CUresult cuCtxSynchronize()
{
    FAKE_ENTER("cuCtxSynchronize");
    FAKE_NEED_CONTEXT();
    return 0;
}

CUresult cuMemGetInfo_v2(std::size_t* freeBytes, std::size_t* totalBytes)
{
    FAKE_ENTER("cuMemGetInfo");
    FAKE_NEED_CONTEXT();
    const Device& device = S().devices[Current()->device];
    *freeBytes = device.free;
    *totalBytes = device.total;
    return 0;
}

CUresult cuModuleLoadData(CUmodule* module, const void* image)
{
    FAKE_ENTER("cuModuleLoadData");
    FAKE_NEED_CONTEXT();
    if (image == nullptr)
        return ErrorInvalidValue;
    // Owned here until it is registered, so an image that cannot be read leaves nothing behind.
    auto made = std::make_unique<Module>();
    // This link lets cuCtxDestroy_v2 find the modules it has to unload.
    made->context = Current();
    const unsigned char* bytes = static_cast<const unsigned char*>(image);
    // Both readers test their own magic first and add no symbols when it does not match.
    bool read = ReadTextImage(static_cast<const char*>(image), *made) || ReadFatBinary(bytes, *made);
    if (!read && std::memcmp(bytes, ELFMAG, SELFMAG) == 0) {
        Elf64_Ehdr header;
        std::memcpy(&header, bytes, sizeof header);
        // A bare ELF image comes without a length, so the end of its section table is taken as
        // one: a table at 5000 with 20 entries of 64 bytes gives 6280. The symbol and string
        // tables must end before that.
        read = ReadElfSymbols(bytes, header.e_shoff + std::uint64_t(header.e_shnum) * header.e_shentsize,
                              *made);
    }
    if (!read)
        return ErrorInvalidImage;
    *module = reinterpret_cast<CUmodule>(made.get());
    // The set owns the module from here; unloading it, destroying its context or a reset deletes
    // it.
    S().modules.insert(made.release());
    return 0;
}

CUresult cuModuleUnload(CUmodule module)
{
    FAKE_ENTER("cuModuleUnload");
    Module* found = reinterpret_cast<Module*>(module);
    if (!S().modules.count(found))
        return ErrorInvalidHandle;
    S().modules.erase(found);
    // Before the delete, because it reads the module's handles.
    ForgetFunctions(*found);
    delete found;
    return 0;
}

CUresult cuModuleGetFunction(CUfunction* function, CUmodule module, const char* name)
{
    FAKE_ENTER("cuModuleGetFunction");
    Module* found = reinterpret_cast<Module*>(module);
    if (!S().modules.count(found))
        return ErrorInvalidHandle;
    auto symbol = found->symbols.find(name);
    // A data symbol counts as not found here, just as a function does in cuModuleGetGlobal_v2.
    if (symbol == found->symbols.end() || !symbol->second.function)
        return ErrorNotFound;
    // Asking again for a name returns the handle made the first time.
    std::unique_ptr<int>& handle = found->functions[name];
    if (!handle)
        handle = std::make_unique<int>(0);
    *function = reinterpret_cast<CUfunction>(handle.get());
    // Name and sizes are copied, so a launch needs only the handle.
    S().functions[handle.get()] = FunctionInfo{name, symbol->second.parameters};
    return 0;
}

CUresult cuModuleGetGlobal_v2(CUdeviceptr* address, std::size_t* bytes, CUmodule module,
                              const char* name)
{
    FAKE_ENTER("cuModuleGetGlobal");
    Module* found = reinterpret_cast<Module*>(module);
    if (!S().modules.count(found))
        return ErrorInvalidHandle;
    auto symbol = found->symbols.find(name);
    if (symbol == found->symbols.end() || symbol->second.function)
        return ErrorNotFound;
    std::unique_ptr<Global>& global = found->globals[name];
    if (!global) {
        global = std::make_unique<Global>();
        // At least one byte, so that an empty symbol still has an address; the size reported below
        // stays 0. The bytes start as zero.
        global->bytes.resize(std::max<std::uint64_t>(symbol->second.size, 1));
    }
    if (address != nullptr)
        *address = reinterpret_cast<CUdeviceptr>(global->bytes.data());
    if (bytes != nullptr)
        *bytes = symbol->second.size;
    return 0;
}

// Gives the same limit for each non-null handle and does not look the handle up.
CUresult cuFuncGetAttribute(int* value, int attribute, CUfunction function)
{
    FAKE_ENTER("cuFuncGetAttribute");
    if (function == nullptr)
        return ErrorInvalidHandle;
    *value = attribute == CU_FUNC_ATTRIBUTE_MAX_THREADS_PER_BLOCK ? 1024 : 0;
    return 0;
}

CUresult cuLaunchKernel(CUfunction function, unsigned gridX, unsigned gridY, unsigned gridZ, unsigned blockX,
                        unsigned blockY, unsigned blockZ, unsigned, CUstream stream, void** parameters, void**)
{
    FAKE_ENTER("cuLaunchKernel");
    FAKE_NEED_CONTEXT();
    if (function == nullptr)
        return ErrorInvalidHandle;
    // Handles of an unloaded module have been removed from this map, so launching one gives an
    // invalid handle.
    auto known = S().functions.find(function);
    if (known == S().functions.end())
        return ErrorInvalidHandle;
    // Reads each parameter at its size, as the driver copies them.
    Launch launch{{gridX, gridY, gridZ}, {blockX, blockY, blockZ}, stream, {}};
    for (std::size_t i = 0; i < known->second.parameters.size(); ++i) {
        // Cleared first because a parameter may fill only part of it: a 4-byte 7 is recorded as 7.
        // Sizes in a text image may be at most 8.
        std::uint64_t value = 0;
        std::memcpy(&value, parameters[i], std::size_t(known->second.parameters[i]));
        launch.values.push_back(value);
    }
    // The launch is only recorded; no kernel code runs.
    S().launches[known->second.name] = launch;
    return 0;
}

CUresult cuStreamCreate(CUstream* stream, unsigned)
{
    FAKE_ENTER("cuStreamCreate");
    FAKE_NEED_CONTEXT();
    // A stream carries no state, only an address that nothing else has.
    void* made = new int(0);
    S().streams.insert(made);
    *stream = static_cast<CUstream>(made);
    return 0;
}

CUresult cuStreamDestroy_v2(CUstream stream)
{
    FAKE_ENTER("cuStreamDestroy");
    // Erasing is also the check, so destroying a stream twice gives an invalid handle and no
    // second delete.
    if (!S().streams.erase(stream))
        return ErrorInvalidHandle;
    delete reinterpret_cast<int*>(stream);
    return 0;
}

CUresult cuStreamWaitEvent(CUstream, CUevent event, unsigned)
{
    FAKE_ENTER("cuStreamWaitEvent");
    // Only the event has to be live; the stream is not looked at.
    return S().events.count(reinterpret_cast<Event*>(event)) ? 0 : ErrorInvalidHandle;
}

CUresult cuEventCreate(CUevent* event, unsigned flags)
{
    FAKE_ENTER("cuEventCreate");
    FAKE_NEED_CONTEXT();
    Event* made = new Event;
    S().events.insert(made);
    S().lastEventFlags = flags;
    *event = reinterpret_cast<CUevent>(made);
    return 0;
}

CUresult cuEventRecord(CUevent event, CUstream stream)
{
    FAKE_ENTER("cuEventRecord");
    Event* found = reinterpret_cast<Event*>(event);
    if (!S().events.count(found))
        return ErrorInvalidHandle;
    // Recording again replaces the stream.
    found->stream = stream;
    return 0;
}

CUresult cuEventDestroy_v2(CUevent event)
{
    FAKE_ENTER("cuEventDestroy");
    Event* found = reinterpret_cast<Event*>(event);
    if (!S().events.erase(found))
        return ErrorInvalidHandle;
    delete found;
    return 0;
}

// Ignores both events and answers with the time the test has set.
CUresult cuEventElapsedTime(float* milliseconds, CUevent, CUevent)
{
    FAKE_ENTER("cuEventElapsedTime");
    *milliseconds = S().elapsed;
    return 0;
}

CUresult cuMemAlloc_v2(CUdeviceptr* address, std::size_t bytes)
{
    FAKE_ENTER("cuMemAlloc");
    FAKE_NEED_CONTEXT();
    // Noted before the attempt, so a request that fails below can be read back too.
    S().lastAlloc = bytes;
    // Blocks start as zeros. A request for zero bytes is an invalid value, told apart from real
    // exhaustion in the return below.
    void* block = bytes ? std::calloc(1, bytes) : nullptr;
    if (block == nullptr)
        return bytes ? ErrorOutOfMemory : ErrorInvalidValue;
    *address = reinterpret_cast<CUdeviceptr>(block);
    S().allocations[*address] = bytes;
    return 0;
}

CUresult cuMemFree_v2(CUdeviceptr address)
{
    FAKE_ENTER("cuMemFree");
    // An unknown or already freed address stops here and does not reach free.
    if (!S().allocations.erase(address))
        return ErrorInvalidValue;
    std::free(reinterpret_cast<void*>(address));
    return 0;
}

CUresult cuMemHostAlloc(void** host, std::size_t bytes, unsigned)
{
    FAKE_ENTER("cuMemHostAlloc");
    FAKE_NEED_CONTEXT();
    // A request for zero bytes still gets one byte, so null can only mean that memory ran out.
    void* block = std::calloc(1, bytes ? bytes : 1);
    if (block == nullptr)
        return ErrorOutOfMemory;
    S().hostBlocks.insert(block);
    *host = block;
    return 0;
}

CUresult cuMemFreeHost(void* host)
{
    FAKE_ENTER("cuMemFreeHost");
    if (!S().hostBlocks.erase(host))
        return ErrorInvalidValue;
    std::free(host);
    return 0;
}

CUresult cuMemHostRegister_v2(void* host, std::size_t, unsigned)
{
    FAKE_ENTER("cuMemHostRegister");
    FAKE_NEED_CONTEXT();
    // insert reports whether the address was new, so registering it twice fails. The length plays
    // no part.
    return S().registered.insert(host).second ? 0 : ErrorInvalidValue;
}

CUresult cuMemHostUnregister(void* host)
{
    FAKE_ENTER("cuMemHostUnregister");
    return S().registered.erase(host) ? 0 : ErrorInvalidValue;
}

CUresult cuMemcpyHtoD_v2(CUdeviceptr destination, const void* source, std::size_t bytes)
{
    FAKE_ENTER("cuMemcpyHtoD");
    // Device addresses are plain host addresses, so both ranges must lie in live memory. No
    // current context is asked for.
    std::memcpy(reinterpret_cast<void*>(destination), source, bytes);
    return 0;
}

CUresult cuMemcpyHtoDAsync_v2(CUdeviceptr destination, const void* source, std::size_t bytes,
                              CUstream stream)
{
    FAKE_ENTER("cuMemcpyHtoDAsync");
    // The stream is noted for the tests, but the copy is finished when the call returns.
    S().lastCopyStream = stream;
    std::memcpy(reinterpret_cast<void*>(destination), source, bytes);
    return 0;
}

CUresult cuMemcpyDtoH_v2(void* destination, CUdeviceptr source, std::size_t bytes)
{
    FAKE_ENTER("cuMemcpyDtoH");
    std::memcpy(destination, reinterpret_cast<const void*>(source), bytes);
    return 0;
}

CUresult cuMemcpyDtoHAsync_v2(void* destination, CUdeviceptr source, std::size_t bytes,
                              CUstream stream)
{
    FAKE_ENTER("cuMemcpyDtoHAsync");
    S().lastCopyStream = stream;
    std::memcpy(destination, reinterpret_cast<const void*>(source), bytes);
    return 0;
}

CUresult cuMemcpyDtoD_v2(CUdeviceptr destination, CUdeviceptr source, std::size_t bytes)
{
    FAKE_ENTER("cuMemcpyDtoD");
    // memmove, since source and destination can overlap within one block.
    std::memmove(reinterpret_cast<void*>(destination), reinterpret_cast<const void*>(source), bytes);
    return 0;
}

CUresult cuMemcpyDtoDAsync_v2(CUdeviceptr destination, CUdeviceptr source, std::size_t bytes,
                              CUstream stream)
{
    FAKE_ENTER("cuMemcpyDtoDAsync");
    S().lastCopyStream = stream;
    std::memmove(reinterpret_cast<void*>(destination), reinterpret_cast<const void*>(source), bytes);
    return 0;
}

static CUresult Copy2D(const CUDA_MEMCPY2D* copy)
{
    if (copy == nullptr)
        return ErrorInvalidValue;
    // Each side of the copy names its own memory type, and the host or device pointer is chosen
    // from it. The result is const for both sides, so the destination has to cast that away.
    auto base = [](CUmemorytype type, const void* host, CUdeviceptr device) {
        return type == CU_MEMORYTYPE_HOST ? static_cast<const unsigned char*>(host)
                                          : reinterpret_cast<const unsigned char*>(device);
    };
    const unsigned char* from = base(copy->srcMemoryType, copy->srcHost, copy->srcDevice);
    unsigned char* to = const_cast<unsigned char*>(base(copy->dstMemoryType, copy->dstHost, copy->dstDevice));
    // Rejected before the first row is written, so a refused copy changes nothing.
    if (copy->WidthInBytes > copy->srcPitch || copy->WidthInBytes > copy->dstPitch)
        return ErrorInvalidValue;
    // The x offset is in bytes and y in rows of that side's pitch: from (2, 1) at pitch 16, rows
    // start at 18, 34 and 50. A height of 0 copies nothing and succeeds.
    for (std::size_t row = 0; row < copy->Height; ++row)
        std::memcpy(to + (copy->dstY + row) * copy->dstPitch + copy->dstXInBytes,
                    from + (copy->srcY + row) * copy->srcPitch + copy->srcXInBytes, copy->WidthInBytes);
    return 0;
}

CUresult cuMemcpy2D_v2(const CUDA_MEMCPY2D* copy)
{
    FAKE_ENTER("cuMemcpy2D");
    return Copy2D(copy);
}

CUresult cuMemcpy2DAsync_v2(const CUDA_MEMCPY2D* copy, CUstream stream)
{
    FAKE_ENTER("cuMemcpy2DAsync");
    // Noted before the checks, so a refused copy updates it as well.
    S().lastCopyStream = stream;
    return Copy2D(copy);
}

}  // extern "C"
