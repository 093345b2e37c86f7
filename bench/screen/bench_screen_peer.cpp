// The start-up peer: the smallest Qt Widgets window, reporting its first frame the way
// zelkoran-remote does ("first frame <monotonic us>" on stderr).
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <ctime>

class FirstFrame : public QObject
{
public:
    bool done = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!done && e->type() == QEvent::Expose) {
            done = true;
            QTimer::singleShot(0, [] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::fprintf(stderr, "first frame %lld\n",
                             static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(o, e);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QPushButton button("OK");
    button.resize(390, 844);
    FirstFrame filter;
    button.winId();
    button.windowHandle()->installEventFilter(&filter);
    button.show();
    return app.exec();
}
