/*
 * Adds single-file drag and drop to a widget through an event filter parented to the target, so
 * the filter goes away with it. Drag enter, move and drop are taken only when DroppedFile finds
 * exactly one local file with an allowed suffix; any other drag goes on to the widget. The drop
 * callback runs later through the event queue, not inside the drop event.
 */
#include "gui/widgets/FileDrop.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

class TFileDropFilter final : public QObject
{
public:
    TFileDropFilter(QObject *parent, const QStringList &suffixes, std::function<void(const QString &path)> dropped)
        : QObject(parent), m_suffixes(suffixes), m_dropped(std::move(dropped))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // A drag enter event is a drag move event, so one cast serves both cases.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (DroppedFile(drag->mimeData(), m_suffixes).isEmpty())
                break;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            // Returning true consumes the event; a break passes it on to the widget.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = DroppedFile(drop->mimeData(), m_suffixes);
            if (path.isEmpty())
                break;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The import dialog that follows is modal: let the drag source finish first.
            QMetaObject::invokeMethod(this, [this, path] { m_dropped(path); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QStringList m_suffixes;
    std::function<void(const QString &path)> m_dropped;
};

} // namespace

void AcceptFileDrops(QWidget *target, const QStringList &suffixes, std::function<void(const QString &path)> dropped)
{
    auto *filter = new TFileDropFilter(target, suffixes, std::move(dropped));
    target->setAcceptDrops(true);
    target->installEventFilter(filter);
    // A scroll area receives drags on its viewport, so the same filter is installed there too.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(target)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(filter);
    }
}

QString DroppedFile(const QMimeData *mime, const QStringList &suffixes)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    // A drag of several files, or of a URL that is not a local file, is refused.
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    const QString path = urls.constFirst().toLocalFile();
    // The suffix is lower-cased before the lookup, so "LIST.TXT" matches "txt"; the suffix lists
    // must be in lower case.
    if (!suffixes.contains(QFileInfo(path).suffix().toLower()))
        return {};
    return path;
}

bool IsWorkbookFile(const QString &path)
{
    return kWorkbookSuffixes.contains(QFileInfo(path).suffix().toLower());
}
