#include "ui/qt/toolbar_icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

namespace bx::ui {

QIcon drawnIcon(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char ch : name) hash = (hash ^ ch) * 16777619u;
    const QColor colour = QColor::fromHsv(int(hash % 360), 150, 200);
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4.5, 4.5, 39, 39), 8, 8);
    QFont font = p.font();
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    const QString letter = name.empty() ? QStringLiteral("?") : QString(QChar(name[0])).toUpper();
    p.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, letter);
    p.end();
    return QIcon(pixmap);
}

namespace {

// Without a desktop platform theme (offscreen, bare X servers) Qt knows no
// icon theme and searches only its resources: add the XDG icon folders and
// pick Adwaita.
void prepareIconTheme() {
    static bool done = false;
    if (done) return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

}  // namespace

QIcon withFadedDisabled(const QIcon& icon) {
    // Theme icons are often grey already: the style's own greying of a
    // disabled button then hardly shows. Grey and fade them well instead.
    QIcon out;
    for (int side : {16, 24, 32, 48}) {
        const QPixmap normal = icon.pixmap(side, side);
        if (normal.isNull()) continue;
        out.addPixmap(normal, QIcon::Normal);
        QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = 128 + qGray(line[x]) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 35 / 100);
            }
        }
        out.addPixmap(QPixmap::fromImage(image), QIcon::Disabled);
    }
    return out.isNull() ? icon : out;
}

QIcon toolbarIcon(const std::string& name) {
    prepareIconTheme();
    QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
    return withFadedDisabled(icon.isNull() ? drawnIcon(name) : icon);
}

}  // namespace bx::ui
