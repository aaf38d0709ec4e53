// Linked into the GUI test programs of the ThreadSanitizer build only.
//
// Qt is not built with ThreadSanitizer: QReadWriteLock, QWaitCondition, the
// end of a QThread and the event queue behind queued signals synchronise
// inside Qt where the sanitizer cannot see it (QMutex's inline lock and
// unlock annotate themselves), so every hand-over through them would be reported as a race. The
// functions below stand in front of the Qt entry points the program itself
// calls (a definition in the executable comes before the one in the shared
// library) and tell the sanitizer the ordering each of them guarantees, then
// hand over to Qt's own implementation:
//
// - a read-write lock orders every unlock before the next lock;
// - a wait condition unlocks and relocks its mutex;
// - a thread's end (its finished() signal, emitted on the thread after run()
//   returned) comes before a wait() on it that succeeds;
// - a signal emitted or a call posted from a worker thread comes before the
//   events the receiving thread handles afterwards (Qt locks the receiving
//   thread's event list on both sides; the test main marks the handling).
//
// Nothing else is declared ordered: a race between two threads that only
// meet through plain fields is still reported.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

// The sync object of the event queues (see the test main's notify()).
char gTsanEventQueue = 0;

namespace {

template <class F>
F Real(const char* mangled)
{
    void* f = dlsym(RTLD_NEXT, mangled);
    if (f == nullptr) {
        std::fprintf(stderr, "QtSyncForTsan: %s not found in Qt\n", mangled);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

#define DV_REAL(type, mangled)                     \
    static const auto real = Real<type>(mangled);

bool OnWorkerThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() != app->thread();
}

}  // namespace

// ---- QReadWriteLock ----------------------------------------------------------

void QReadWriteLock::lockForRead()
{
    DV_REAL(void (*)(QReadWriteLock*), "_ZN14QReadWriteLock11lockForReadEv")
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    DV_REAL(bool (*)(QReadWriteLock*), "_ZN14QReadWriteLock14tryLockForReadEv")
    const bool locked = real(this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    DV_REAL(bool (*)(QReadWriteLock*, int), "_ZN14QReadWriteLock14tryLockForReadEi")
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QReadWriteLock::lockForWrite()
{
    DV_REAL(void (*)(QReadWriteLock*), "_ZN14QReadWriteLock12lockForWriteEv")
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForWrite()
{
    DV_REAL(bool (*)(QReadWriteLock*), "_ZN14QReadWriteLock15tryLockForWriteEv")
    const bool locked = real(this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    DV_REAL(bool (*)(QReadWriteLock*, int), "_ZN14QReadWriteLock15tryLockForWriteEi")
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QReadWriteLock::unlock()
{
    DV_REAL(void (*)(QReadWriteLock*), "_ZN14QReadWriteLock6unlockEv")
    __tsan_release(this);
    real(this);
}

// ---- QWaitCondition: unlocks and relocks the caller's mutex --------------------
//
// QMutex's own lock and unlock are inline and tell the sanitizer themselves
// (Qt's qtsan_impl.h); the unlock and relock inside wait() happen in Qt and
// are told here, or the mutex would look held by the waiter throughout.

namespace {

void MutexGoes(QMutex* mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void MutexComes(QMutex* mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

}  // namespace

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    DV_REAL(bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer), "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer")
    MutexGoes(mutex);
    const bool woken = real(this, mutex, deadline);
    __tsan_acquire(this);
    MutexComes(mutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    DV_REAL(bool (*)(QWaitCondition*, QMutex*, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm")
    MutexGoes(mutex);
    const bool woken = real(this, mutex, time);
    __tsan_acquire(this);
    MutexComes(mutex);
    return woken;
}

void QWaitCondition::wakeOne()
{
    DV_REAL(void (*)(QWaitCondition*), "_ZN14QWaitCondition7wakeOneEv")
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    DV_REAL(void (*)(QWaitCondition*), "_ZN14QWaitCondition7wakeAllEv")
    __tsan_release(this);
    real(this);
}

// ---- QThread: the thread's end before a successful wait() ----------------------

void QThread::start(Priority priority)
{
    DV_REAL(void (*)(QThread*, Priority), "_ZN7QThread5startENS_8PriorityE")
    // finished() is emitted on the thread itself once run() has returned; a
    // direct connection marks that point. One connection per thread object.
    if (!property("dvTsanEnd").toBool()) {
        setProperty("dvTsanEnd", true);
        QThread* self = this;
        QObject::connect(this, &QThread::finished, this, [self] { __tsan_release(self); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    DV_REAL(bool (*)(QThread*, QDeadlineTimer), "_ZN7QThread4waitE14QDeadlineTimer")
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

// ---- queued signals and posted calls from worker threads -----------------------

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv)
{
    DV_REAL(void (*)(QObject*, const QMetaObject*, int, void**), "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv")
    const bool worker = OnWorkerThread();
    if (worker)
        __tsan_release(&gTsanEventQueue);
    real(sender, meta, localSignalIndex, argv);
    // The arguments of a queued call are copied inside activate(), after the
    // release above; a second one covers them (the receiver almost always
    // handles the event after this point).
    if (worker)
        __tsan_release(&gTsanEventQueue);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    DV_REAL(bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*),
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv")
    if (OnWorkerThread())
        __tsan_release(&gTsanEventQueue);
    return real(object, slot, type, ret);
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    DV_REAL(void (*)(QObject*, QEvent*, int), "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi")
    if (OnWorkerThread())
        __tsan_release(&gTsanEventQueue);
    real(receiver, event, priority);
}
