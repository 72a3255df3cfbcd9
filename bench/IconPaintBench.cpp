// Painting the panel's icons as a row list repaints them: one drawn icon per tier-2 name and one
// symbol tile, at the row's 32 pixels, onto an image. The choice itself (and its debug lines)
// is left out; this measures the drawing alone, which runs on every paint of every row.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

#include "panel/DrawnIcons.h"
#include "platform/Symbols.h"

namespace {

using namespace tidewell;

void DrawnIcons(benchmark::State& state)
{
    const std::vector<AnyDrawnIcon> icons = {PythonIcon{32}, NginxIcon{32}, RedisIcon{32},
                                             GitIcon{32},    PHPIcon{32},   GradleIcon{32}};
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state) {
        for (const AnyDrawnIcon& icon : icons) {
            icon.paint(painter, QRectF(0, 0, 32, 32));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(icons.size()));
}
BENCHMARK(DrawnIcons);

void Symbol(benchmark::State& state)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state) {
        Symbols::paint(painter, QRectF(0, 0, 32, 32), QStringLiteral("terminal.fill"), 16, Qt::gray);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Symbol);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
