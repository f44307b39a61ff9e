// mxctrl-art-render SOURCE_FOLDER TARGET_FOLDER
//
// Renders the controls' theme pictures from their SVG sources.  Every
// "<path>.svg" below SOURCE_FOLDER becomes the PNG picture "<path>" below
// TARGET_FOLDER, at the size the SVG declares: "panel/outline.png.svg" gives
// "panel/outline.png", and "client-shadow.svg" the extension-less
// "client-shadow" that the dialogs look up by that name.  Each is drawn a
// second time at twice the size as "<name>@2x<.ext>" ("panel/outline@2x.png",
// "client-shadow@2x"), the picture a display at device pixel ratio 2 uses.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// "dir/name.png" -> "dir/name@2x.png"; "client-shadow" -> "client-shadow@2x".
static QString doubleDensityName(const QString &target)
{
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    int dot = target.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = target.size();
    return target.left(dot) + QLatin1String("@2x") + target.mid(dot);
}

static bool renderOne(const QString &source, const QString &target, int scale)
{
    QSvgRenderer svg(source);
    if (!svg.isValid()) {
        std::fprintf(stderr, "mxctrl-art-render: %s is not a valid SVG picture\n", qPrintable(source));
        return false;
    }
    const QSize size = svg.defaultSize() * scale;
    if (size.isEmpty()) {
        std::fprintf(stderr, "mxctrl-art-render: %s declares no size\n", qPrintable(source));
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!image.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
        std::fprintf(stderr, "mxctrl-art-render: cannot write %s\n", qPrintable(target));
        return false;
    }
    return true;
}

int main(int argc, char *argv[])
{
    // Pictures only: no display is needed to draw them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: mxctrl-art-render SOURCE_FOLDER TARGET_FOLDER\n");
        return 2;
    }
    const QDir sourceDir(args.at(1));
    const QDir targetDir(args.at(2));
    int failures = 0;
    int rendered = 0;
    QDirIterator it(sourceDir.absolutePath(), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        QString relative = sourceDir.relativeFilePath(source);
        relative.chop(4);
        const QString target = targetDir.filePath(relative);
        if (renderOne(source, target, 1) && renderOne(source, doubleDensityName(target), 2))
            ++rendered;
        else
            ++failures;
    }
    if (rendered == 0 && failures == 0)
        std::fprintf(stderr, "mxctrl-art-render: no SVG pictures below %s\n", qPrintable(sourceDir.path()));
    return failures || rendered == 0 ? 1 : 0;
}
