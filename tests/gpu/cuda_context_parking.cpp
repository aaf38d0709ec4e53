// CUDA contexts of GPU slots: created on one thread, parked, attached on
// another; temporary contexts for memory questions; a creation that fails
// while loading modules leaves nothing behind.
#include "tests/gpu/fakecuda/CudaFixture.h"
#include "tests/gpu/fakecuda/TestKernelModule.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Parking = CudaFixture;
using FilterSet = TestKernelModule<0>;
using TemporalSet = TestKernelModule<1>;

// Drives the CUDA back-end over a scripted fake driver and checks which thread owns a context.
// createContext attaches a new context to the calling thread, releaseContext parks it and hands
// out a handle, acquireContext attaches a parked one, and destroyContext ends the attached one.
// The test module sets count attach, detach, bind and release calls, while the fake driver counts
// live contexts and modules, so leaks after a failure show up. A back-end has to be started before
// it can make contexts.
TEST_F(Parking, ContextParkedOnOneThreadIsAttachedOnAnother)
{
    FilterSet::Scope filter;
    GPUCUDAApi& cuda = Start(1);
    GPUContextHandle handle = nullptr;
    void* created = nullptr;
    OnThread([&] {
        cuda.createContext(0, "/tmp", 0);
        created = FakeCudaCurrentContext();
        cuda.releaseContext(handle);
        EXPECT_EQ(FakeCudaCurrentContext(), nullptr);
        // The parked context is no longer this thread's.
        ExpectError(CatchGPUError([&] { cuda.getCurrentDeviceNumber(); }), 127, gekThreadIsNotInitialized);
    });
    // The handle is read here without a lock, which relies on OnThread having joined its thread
    // before it returns.
    ASSERT_NE(handle, nullptr);
    // The handle is the driver's context pointer itself, so it can be compared with
    // FakeCudaCurrentContext directly.
    EXPECT_EQ(handle, created);
    EXPECT_EQ(FilterSet::detaches.load(), 1);
    EXPECT_EQ(FilterSet::lastKey.load(), handle);

    OnThread([&] {
        cuda.acquireContext(handle);
        EXPECT_EQ(FakeCudaCurrentContext(), handle);
        EXPECT_EQ(cuda.getCurrentDeviceNumber(), 0);
        EXPECT_EQ(cuda.getMaxWorkGroupSize(), 1024u);
        // The version is major times 100 plus minor times 10, so 750 stands for compute capability
        // 7.5.
        EXPECT_EQ(cuda.getDeviceVersion(), 750);
        cuda.destroyContext();
    });
    EXPECT_EQ(FilterSet::attaches.load(), 1);
    // Creation bound the module once. Acquiring the parked context attached it without a second
    // bind or a second cuCtxCreate, and destruction released it.
    EXPECT_EQ(FilterSet::binds.load(), 1);
    EXPECT_EQ(FilterSet::releases.load(), 1);
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    EXPECT_EQ(FakeCudaLiveModules(), 0);
    EXPECT_EQ(FakeCudaCallCount("cuCtxCreate"), 1);
}

TEST_F(Parking, OnlyParkedContextsOfThisBackEndCanBeAcquired)
{
    GPUCUDAApi& cuda = Start(2);
    int stranger = 0;
    // The address of a local variable is not null but was not handed out by the back-end, so it
    // must be refused just like null. With no device to name, the error carries 127, which the
    // report prints as a question mark.
    ExpectError(CatchGPUError([&] { cuda.acquireContext(&stranger); }), 127, gekInvalidGPUContext);
    ExpectError(CatchGPUError([&] { cuda.acquireContext(nullptr); }), 127, gekInvalidGPUContext);

    // A context attached to another thread is not parked.
    cuda.createContext(0, "", 0);
    void* mine = FakeCudaCurrentContext();
    OnThread([&] {
        ExpectError(CatchGPUError([&] { cuda.acquireContext(mine); }), 127, gekInvalidGPUContext);
    });
    // A thread that owns a context cannot take a second one: creating names
    // the requested device, acquiring the device of the one it owns.
    ExpectError(CatchGPUError([&] { cuda.createContext(1, "", 0); }), 1, gekAlreadyInitialized);
    GPUContextHandle other = nullptr;
    // The second context needs a thread of its own, since this thread still owns the one on device
    // 0.
    OnThread([&] {
        cuda.createContext(1, "", 0);
        cuda.releaseContext(other);
    });
    ExpectError(CatchGPUError([&] { cuda.acquireContext(other); }), 0, gekAlreadyInitialized);
    EXPECT_NE(Reports().find("Internal GPU error at ? (127): gekInvalidGPUContext (13) in acquireContext(.)"),
              std::string::npos)
        << Reports();
    cuda.destroyContext();
    // The refused acquire left the context parked, so it can be attached once the thread has given
    // up its own.
    cuda.acquireContext(other);
    EXPECT_EQ(cuda.getCurrentDeviceNumber(), 1);
    cuda.destroyContext();
    // The thread owns nothing at this point, so there is nothing to park.
    ExpectError(CatchGPUError([&] {
                    GPUContextHandle handle = nullptr;
                    cuda.releaseContext(handle);
                }),
                127, gekThreadIsNotInitialized);
}

TEST_F(Parking, MemoryOfAnotherDeviceIsAskedInATemporaryContext)
{
    GPUCUDAApi& cuda = Start(2);
    OnThread([&] {
        cuda.createContext(0, "", 0);
        void* own = FakeCudaCurrentContext();
        std::uint64_t total = 0;
        std::uint64_t free = 0;
        cuda.getDeviceMemory(1, total, free);
        // Device 1 has one byte more free memory than device 0, so an answer taken from the wrong
        // device would be noticed.
        EXPECT_EQ(total, (std::uint64_t(4) << 30) + 1);
        EXPECT_EQ(free, (std::uint64_t(3) << 30) + 1);
        // The temporary context must be gone and the thread's own one current again; otherwise
        // later calls of this thread would reach device 1.
        EXPECT_EQ(FakeCudaCurrentContext(), own);
        EXPECT_EQ(FakeCudaCallCount("cuCtxCreate"), 2);
        EXPECT_EQ(FakeCudaLiveContexts(), 1);

        // Its own device is asked in its own context.
        cuda.getDeviceMemory(0, total, free);
        EXPECT_EQ(free, std::uint64_t(3) << 30);
        EXPECT_EQ(FakeCudaCallCount("cuCtxCreate"), 2);
        cuda.destroyContext();
    });
    // Without any context of its own the thread is left with none.
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    cuda.getDeviceMemory(0, total, free);
    EXPECT_EQ(FakeCudaCurrentContext(), nullptr);
    EXPECT_EQ(FakeCudaLiveContexts(), 0);

    // A failing question in the temporary context does not leak it.
    FakeCudaInjectResult("cuMemGetInfo", 700, 0, 1);
    // The thread has no context here, so this question also goes through a temporary one, and the
    // error still names device 1.
    ExpectError(CatchGPUError([&] { cuda.getDeviceMemory(1, total, free); }), 1, gekNativeError, 700);
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    EXPECT_NE(Reports().find("in getDeviceMemory(.) [5]"), std::string::npos) << Reports();
}

// One way to make createContext fail while it loads modules. The script is a plain function
// pointer, so its lambda can't capture and works through the static state of the module sets and
// the fake driver. apiError is 0 where the back-end itself, not the driver, finds the problem.
struct ModuleFailure {
    const char* what;
    void (*script)();
    int kind;
    int apiError;
};

TEST_F(Parking, FailedModuleLoadLeavesNoContextBehind)
{
    FilterSet::Scope filter;
    TemporalSet::Scope temporal;
    GPUCUDAApi& cuda = Start(2);
    // The last two numbers of an injected result are the calls to let through and the calls to
    // fail: with 1, 1 the first image loads and the second is refused.
    const ModuleFailure failures[] = {
        {"driver refuses the second image", [] { FakeCudaInjectResult("cuModuleLoadData", 200, 1, 1); },
         gekNativeError, 200},
        {"set has no module", [] { TemporalSet::getAnswer = false; }, gekGetModuleFailed, 0},
        {"empty image", [] { TemporalSet::size = 0; }, gekNoSourceToLoad, 0},
        {"binding fails", [] { TemporalSet::bindAnswer = false; }, gekInitThreadDataFailed, 0},
    };
    for (const ModuleFailure& failure : failures) {
        SCOPED_TRACE(failure.what);
        // The reset has to come before the script, or it would wipe the answers the script sets.
        // It also zeroes the counters, so the releases below count this case alone.
        FilterSet::Reset();
        TemporalSet::Reset();
        failure.script();
        OnThread([&] {
            ExpectError(CatchGPUError([&] { cuda.createContext(1, "", 0); }), 1, failure.kind, failure.apiError);
            EXPECT_EQ(FakeCudaLiveContexts(), 0);
            // In the first case one image had already loaded when the second was refused, so zero
            // also proves that the first was unloaded.
            EXPECT_EQ(FakeCudaLiveModules(), 0);
            EXPECT_EQ(FakeCudaCurrentContext(), nullptr);
            // Both sets were told to drop whatever they bound.
            EXPECT_EQ(FilterSet::releases.load(), 1);
            EXPECT_EQ(TemporalSet::releases.load(), 1);
            ExpectError(CatchGPUError([&] { cuda.getCurrentDeviceNumber(); }), 127, gekThreadIsNotInitialized);

            // The thread can make a context again.
            TemporalSet::Reset();
            // The injected driver result was used up by its one failure and the reset restored the
            // set's answers, so creation succeeds.
            cuda.createContext(1, "", 0);
            EXPECT_EQ(FakeCudaLiveModules(), 2);
            cuda.destroyContext();
        });
    }
    EXPECT_NE(Reports().find("GPU error at Fake GPU 1 (1): Invalid kernel image (200) in createContext(.) [5]"),
              std::string::npos)
        << Reports();
}

TEST_F(Parking, FailedDestructionStillRemovesTheContext)
{
    FilterSet::Scope filter;
    GPUCUDAApi& cuda = Start(1);
    cuda.createContext(0, "", 0);
    // One refused unload must not stop the destruction: the context still goes away and the thread
    // is left without one, yet the caller gets the error.
    FakeCudaInjectResult("cuModuleUnload", 400, 0, 1);
    ExpectError(CatchGPUError([&] { cuda.destroyContext(); }), 0, gekNativeError, 400);
    EXPECT_NE(Reports().find("in destroyContext(.) [1]"), std::string::npos) << Reports();
    EXPECT_EQ(FilterSet::releases.load(), 1);
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    ExpectError(CatchGPUError([&] { cuda.getCurrentDeviceNumber(); }), 127, gekThreadIsNotInitialized);
    // If the failed call had left the thread marked as an owner, this would raise
    // gekAlreadyInitialized.
    cuda.createContext(0, "", 0);
    cuda.destroyContext();
}

TEST_F(Parking, ThirtyThirdContextIsRefused)
{
    GPUCUDAApi& cuda = Start(1);
    std::vector<GPUContextHandle> parked(GPUCUDAApi::MaxContexts);
    // Each context is parked before the next is made, because a thread that owns one can't create
    // another.
    for (GPUContextHandle& handle : parked) {
        cuda.createContext(0, "", 0);
        cuda.releaseContext(handle);
    }
    // This thread owns no context, so the refusal comes from the total, parked ones included. The
    // driver's live count must not rise above MaxContexts either.
    ExpectError(CatchGPUError([&] { cuda.createContext(0, "", 0); }), 0, gekNotSupported);
    EXPECT_EQ(FakeCudaLiveContexts(), GPUCUDAApi::MaxContexts);
    EXPECT_EQ(FakeCudaCurrentContext(), nullptr);

    // Destroying the back-end destroys every parked context.
    api.reset();
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
}

TEST_F(Parking, ContextsChangeHandsBetweenManyThreads)
{
    // Eight workers share at most four slot contexts the way the GPU
    // manager hands them out: take a parked one (or make one while fewer
    // than four exist), use it, park it again.
    FilterSet::Scope filter;
    GPUCUDAApi& cuda = Start(2);
    // Guards pool and made. The back-end calls run outside it, so contexts are created, used and
    // parked by several threads at once.
    std::mutex poolLock;
    std::deque<GPUContextHandle> pool;
    int made = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            for (int round = 0; round < 40; ++round) {
                GPUContextHandle handle = nullptr;
                bool create = false;
                {
                    std::lock_guard<std::mutex> hold(poolLock);
                    if (!pool.empty()) {
                        handle = pool.front();
                        pool.pop_front();
                    } else if (made < 4) {
                        // The place is reserved under the lock before the context exists. Counting
                        // after createContext would let several workers see made below 4 and go
                        // past the limit.
                        create = true;
                        ++made;
                    }
                }
                // The pool is empty and four contexts exist, so this round ends without work; a
                // worker may thus do fewer than 40 transfers.
                if (handle == nullptr && !create) {
                    std::this_thread::yield();
                    continue;
                }
                try {
                    if (create)
                        cuda.createContext(std::uint8_t(w % 2), "", 0);
                    else
                        cuda.acquireContext(handle);
                    // The value is unique to worker and round, such as 307 for worker 3 in round
                    // 7, so data mixed up between contexts would show. A float holds these whole
                    // numbers exactly, which allows the plain comparison.
                    float value = float(w * 100 + round);
                    GPUDeviceHandle block = cuda.mallocGPU(sizeof value);
                    cuda.memcpyHtoD(&value, block, sizeof value, 0);
                    float back = 0.0f;
                    cuda.memcpyDtoH(block, &back, sizeof back, 0);
                    EXPECT_EQ(back, value);
                    cuda.freeGPU(block);
                    // This fills in the handle for a newly made context too. It must come before
                    // the push into the pool, or another worker could take a context that is still
                    // attached here.
                    cuda.releaseContext(handle);
                } catch (const GPUError& error) {
                    // An exception that left the thread function would end the whole process, so
                    // it is turned into a test failure here.
                    ADD_FAILURE() << "GPUError " << std::hex << error.code;
                    return;
                }
                std::lock_guard<std::mutex> hold(poolLock);
                pool.push_back(handle);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_GE(made, 1);
    EXPECT_EQ(FakeCudaCallCount("cuCtxCreate"), made);
    EXPECT_EQ(FakeCudaCallCount("cuCtxDestroy"), 0);
    EXPECT_EQ(pool.size(), std::size_t(made));
    EXPECT_EQ(FakeCudaLiveContexts(), made);
    EXPECT_EQ(FakeCudaLiveAllocations(), 0);
    EXPECT_EQ(TheGPUAllocationTable.GroupTotals(0).blocks + TheGPUAllocationTable.GroupTotals(1).blocks, 0);
    // A context's first parking follows its creation, not an attach, so detaches lead by one for
    // each context. With four contexts and 300 working rounds there are 300 detaches and 296
    // attaches.
    EXPECT_EQ(FilterSet::attaches.load(), FilterSet::detaches.load() - made);
    EXPECT_EQ(FilterSet::binds.load(), made);
    EXPECT_EQ(Reports(), "");
    api.reset();
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    EXPECT_EQ(FakeCudaLiveModules(), 0);
}

TEST_F(Parking, ContextsNeedAStartedBackEndAndAKnownDevice)
{
    {
        GPUCUDAApi idle;
        ExpectError(CatchGPUError([&] { idle.createContext(0, "", 0); }), 0, gekNotInitialized);
        // Null would be an invalid context on a running back-end, so the check for a start has to
        // come first.
        ExpectError(CatchGPUError([&] { idle.acquireContext(nullptr); }), 127, gekNotInitialized);
        ExpectError(CatchGPUError([&] { idle.getDeviceCount(); }), 127, gekNotInitialized);
        // Allocation and pinning report failure through their return value, whereas the calls
        // above throw.
        EXPECT_EQ(idle.mallocGPU(16), 0u);
        EXPECT_FALSE(idle.pinMemory(this, 4096));
    }

    GPUCUDAApi& cuda = Start(2);
    ExpectError(CatchGPUError([&] { cuda.createContext(2, "", 0); }), 2, gekInvalidDeviceRequested);
    FakeCudaInjectResult("cuCtxCreate", 2, 0, 1);
    ExpectError(CatchGPUError([&] { cuda.createContext(1, "", 0); }), 1, gekNativeError, 2);
    EXPECT_EQ(FakeCudaLiveContexts(), 0);
    // A push the driver refuses leaves the context parked for a later try.
    GPUContextHandle handle = nullptr;
    cuda.createContext(1, "", 0);
    cuda.releaseContext(handle);
    FakeCudaInjectResult("cuCtxPushCurrent", 201, 0, 1);
    ExpectError(CatchGPUError([&] { cuda.acquireContext(handle); }), 1, gekNativeError, 201);
    // The injected refusal covered one call, so the same handle works now.
    cuda.acquireContext(handle);
    cuda.destroyContext();
}

}  // namespace
