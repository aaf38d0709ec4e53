#pragma once
// The worker thread of one benchmark run (1 detection, 2 measurement). Its
// runner is its parent object and deletes it when it has finished.

#include <QThread>

class BenchmarkRunner;

class BenchmarkThread : public QThread {
    Q_OBJECT

public:
    enum Kind { Detection = 1, Measurement = 2 };
    static constexpr unsigned StackSize = 0x120000;

    BenchmarkThread(BenchmarkRunner* runner, int kind);

protected:
    void run() override;

private:
    BenchmarkRunner* runner;
    int kind;
};
