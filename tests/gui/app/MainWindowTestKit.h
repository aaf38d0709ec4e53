#pragma once
// The main window over a real queue controller: options at their defaults,
// a throw-away settings file, a responder answering every box and file
// question, generated images and profiles.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <ostream>

#include <gtest/gtest.h>
#include <memory>

#include "shell/AppGlobals.h"
#include "shell/AppResources.h"
#include "app/FiltrationTaskEditorForm.h"
#include "shell/StartupRequest.h"
#include "core/threads/ProcessorCount.h"
#include "gpu/GPUSettings.h"
#include "queue/QueueManager.h"
#include "queue/QueueModel.h"
#include "queue/QueueTestUtil.h"
#include "tasks/QueueTask.h"
#include "tasks/TestLatch.h"

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SharedTestFolder();
        // The built-in English texts ("%n CPU core(s)" and the like).
        static QTranslator* translator = [] {
            RegisterResourceBlocks();
            auto* t = new QTranslator(qApp);
            if (t->load(":/translations/dv_en"))
                QCoreApplication::installTranslator(t);
            return t;
        }();
        Q_UNUSED(translator);
        ResetQueueOptions();
        // The title tells the engine's thread count.
        TestOptions().numThreads = 4;
        savedThreads = WorkerThreadCount.load();
        WorkerThreadCount.store(4);
        savedGpu = ActiveGPUSettings;
        ActiveGPUSettings.enabled = 0;
        ActiveGPUSettings.deviceCount = 0;
        ActiveGPUSettings.devicesInUse = 0;
        settings = std::make_unique<QSettings>(folder.path() + "/user.conf", QSettings::IniFormat);
        gUserSettings = settings.get();
        scoped = std::make_unique<ScopedModalResponder>(&responder);
        manager = std::make_unique<QueueManager>();
        gQueueManager = manager.get();
    }

    void TearDown() override
    {
        // A failed test must not leave a thread held for the next one.
        for (const char* step : {"DNThreadIO::locked", "DNThread::filterStep"})
            TestLatch::Release(step);
        window.reset();
        manager.reset();
        // An accepted close told the event loop to quit; with no loop
        // running the request stays and would end the next modal dialog at
        // once. A loop run here takes it (and resets the flag on return).
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        gQueueManager = nullptr;
        scoped.reset();
        gUserSettings = nullptr;
        settings.reset();
        ActiveGPUSettings = savedGpu;
        WorkerThreadCount.store(savedThreads);
        gHelpFilePresent = false;
    }

    // A noisy PNG in the test folder.
    QString image(const QString& name, int w = 120, int h = 96, unsigned seed = 7)
    {
        const QString path = folder.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteNoisyPng(path, w, h, 8.0, seed));
        return path;
    }

    // The queue's first tasks as start-up makes them, then the window over
    // the first one, its posted set-up events handled.
    void open(const QStringList& files = {}, bool autoProfile = false)
    {
        StartupRequest request;
        request.present = !files.isEmpty();
        request.files = files;
        request.autoProfile = autoProfile;
        DVTask* first = manager->createInitialTasks(&request);
        ASSERT_NE(first, nullptr);
        window = std::make_unique<FiltrationTaskEditorForm>(nullptr, first);
        manager->connectToEditorForm();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QueueTask* edited() const { return dynamic_cast<QueueTask*>(window->task); }
    QTabWidget* modeTabs() const { return window->ui.modeTabs; }

    // Which mode tabs are enabled, as "1100".
    QString enabledTabs() const
    {
        QString s;
        for (int i = 0; i < 4; ++i)
            s += modeTabs()->isTabEnabled(i) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

    // Loads a generated image into the edited task through the source-change
    // steps, as the input page does.
    void loadImage(const QString& path)
    {
        Bool allow = true;
        window->emitSrcImageChanging(allow);
        window->emitBeforeSrcImageChanged();
        ASSERT_EQ(window->task->LoadSrcImage(path).code, 0);
        window->emitSrcImageChanged();
        window->updateControlsState();
    }

    void loadProfile()
    {
        const QString path = folder.path() + "/test.dnp";
        ASSERT_TRUE(WriteTestProfile(path));
        ASSERT_EQ(window->task->LoadProfile(path, false, true), 0);
        window->updateControlsState();
    }

    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    QueueResponder responder;
    std::unique_ptr<ScopedModalResponder> scoped;
    std::unique_ptr<QueueManager> manager;
    std::unique_ptr<FiltrationTaskEditorForm> window;
    GPUSettings savedGpu;
    std::int64_t savedThreads = 1;
};
