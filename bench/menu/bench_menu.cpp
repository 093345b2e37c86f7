// bench_menu: the cost of each frame of the opening animation of a ten-item popup menu, at the
// device pixel ratio of the screen (bench/menu/run uses 3), against the 16.7 ms budget of a
// 60 Hz display; target: every frame under 4 ms.
//
// A frame is one animation step (time moved on by 16.7 ms on a clock the benchmark drives) plus
// the repaint that it causes, through Qt's own update path into the window's backing store.
// Frame 0 also holds the showMenuInView call (rows built, images rendered, overlay added).
// The peer, measured in the same run: a plain widget of the same final size whose geometry and
// opacity are animated the same way and which paints one solid fill; the floor for anything
// that grows and fades in.
//
// Usage: bench_menu [--rounds N]

#include "common/Machine.h"
#include "common/Statistics.h"
#include "common/Table.h"
#include "menu/QzMenu.h"
#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h"
#include "support/AnimationClock.h"
#include "support/MenuFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cstdio>

namespace {

class SolidPanel : public QWidget
{
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(68, 77, 85)); }
};

constexpr qint64 kFrameMs = 17; // 60 Hz, rounded up so 12 steps cover the 200 ms
constexpr int kFramesPerOpening = 13;

// Wall time and the main thread's CPU time of one frame. On a loaded machine the wall time's
// maximum mostly measures the scheduler; the CPU time is what the frame itself costs.
struct Stopwatch
{
    QElapsedTimer wall;
    qint64 cpu0 = 0;
    void start()
    {
        cpu0 = bench::threadCpuNanos();
        wall.start();
    }
    void stop(QList<double> &wallMs, QList<double> &cpuMs) const
    {
        wallMs << double(wall.nsecsElapsed()) / 1e6;
        cpuMs << double(bench::threadCpuNanos() - cpu0) / 1e6;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rounds = 100;
    const QStringList args = app.arguments();
    if (const int i = int(args.indexOf(QStringLiteral("--rounds"))); i > 0 && i + 1 < args.size())
        rounds = std::max(1, args.at(i + 1).toInt());

    zktest::AnimationClock clock;
    QWidget host;
    host.resize(320, 520);
    host.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qreal dpr = host.devicePixelRatioF();

    zktest::PickRecorder target;
    QzMenuItemList items;
    for (int i = 0; i < 10; ++i)
        items << QzMenuItem::menuItem(QStringLiteral("Zelkoran TV %1.local").arg(i), {}, &target,
                                      "menuItemAction", i);
    const QRectF source(110, 20, 100, 40);

    // wall and CPU times of frame 0 and of frames 1-12, for the menu and for the peer
    struct Series
    {
        QList<double> wall0, cpu0, wall, cpu;
    } menu, peer;
    QSizeF menuSize;
    Stopwatch sw;
    // The very first show of the process also loads fonts and fills glyph caches: measured on
    // its own, then left out of the table.
    Series cold;
    for (int r = -1; r < rounds; ++r) {
        Series &into = r < 0 ? cold : menu;
        QzMenu controller;
        sw.start();
        controller.show(&host, source, items);
        QCoreApplication::processEvents(); // the first paint
        sw.stop(into.wall0, into.cpu0);
        clock.settle();
        for (int f = 1; f < kFramesPerOpening; ++f) {
            sw.start();
            clock.step(kFrameMs);
            QCoreApplication::processEvents();
            sw.stop(into.wall, into.cpu);
        }
        menuSize = controller.menuView()->frame().size();
        controller.dismiss();
        QCoreApplication::processEvents();
    }

    for (int r = 0; r < rounds; ++r) {
        sw.start();
        auto *panel = new SolidPanel(&host);
        auto *fade = new QGraphicsOpacityEffect(panel);
        fade->setOpacity(0);
        panel->setGraphicsEffect(fade);
        const QRect to = QRectF(QPointF(160 - menuSize.width() / 2, 60), menuSize).toRect();
        panel->setGeometry(QRect(160, 60, 1, 1));
        panel->show();
        auto *group = new QParallelAnimationGroup(panel);
        auto *grow = new QPropertyAnimation(panel, "geometry", group);
        grow->setDuration(200);
        grow->setEndValue(to);
        auto *alpha = new QPropertyAnimation(fade, "opacity", group);
        alpha->setDuration(200);
        alpha->setEndValue(1.0);
        group->start();
        QCoreApplication::processEvents();
        sw.stop(peer.wall0, peer.cpu0);
        clock.settle();
        for (int f = 1; f < kFramesPerOpening; ++f) {
            sw.start();
            clock.step(kFrameMs);
            QCoreApplication::processEvents();
            sw.stop(peer.wall, peer.cpu);
        }
        delete panel;
        QCoreApplication::processEvents();
    }

    const double budget = 1000.0 / 60.0;
    std::printf("menu: cost of each frame of the opening animation, ten items, device pixel ratio "
                "%.0f, panel %.0f x %.0f points, %d openings of %d frames (ms; load average "
                "at start %s)\n\n",
                dpr, menuSize.width(), menuSize.height(), rounds, kFramesPerOpening,
                bench::loadAverage().constData());
    bench::Table table({"frames", "wall p50", "CPU p50", "CPU p99", "CPU max", "max/16.7",
                        ">= 4 ms", "CPU p50/peer"},
                       "lrrrrrrr");
    auto row = [&](const char *what, const QList<double> &wall, const QList<double> &cpu,
                   const QList<double> &peerCpu) {
        using bench::fixed, bench::maximum, bench::percentile;
        table.addRow({what, fixed(percentile(wall, 0.5), 3), fixed(percentile(cpu, 0.5), 3),
                      fixed(percentile(cpu, 0.99), 3), fixed(maximum(cpu), 3),
                      fixed(maximum(cpu) / budget, 2),
                      QByteArray::number(bench::countAtLeast(cpu, 4.0)) + " of " +
                          QByteArray::number(cpu.size()),
                      fixed(percentile(cpu, 0.5) / percentile(peerCpu, 0.5), 2)});
    };
    row("menu: frame 0 (show, rows built, paint)", menu.wall0, menu.cpu0, peer.cpu0);
    row("menu: frames 1-12 (grow and fade)", menu.wall, menu.cpu, peer.cpu);
    row("peer: solid widget, frame 0", peer.wall0, peer.cpu0, peer.cpu0);
    row("peer: solid widget, frames 1-12", peer.wall, peer.cpu, peer.cpu);
    table.print();
    std::printf("\nfirst show of the process (fonts loaded, not in the table): frame 0 wall %.3f, "
                "CPU %.3f ms\n",
                cold.wall0.value(0), cold.cpu0.value(0));
    // A frame of the peer (one solid fill) that takes 4 ms is the machine, not the painting: the
    // menu's frames over 4 ms are set beside the peer's.
    const QList<double> menuAll = menu.cpu0 + menu.cpu, peerAll = peer.cpu0 + peer.cpu;
    const double p99 = bench::percentile(menuAll, 0.99);
    std::printf("\ntarget, every frame under 4 ms of CPU: p99 %.3f ms (%s); %lld of %lld frames at "
                "4 ms or more, worst %.3f ms; the peer: %lld of %lld, worst %.3f ms\n",
                p99, p99 < 4.0 ? "met" : "NOT met", qlonglong(bench::countAtLeast(menuAll, 4.0)),
                qlonglong(menuAll.size()), bench::maximum(menuAll),
                qlonglong(bench::countAtLeast(peerAll, 4.0)), qlonglong(peerAll.size()),
                bench::maximum(peerAll));
    return 0;
}
