#include "FormUpdate.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TFormUpdate::TFormUpdate(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_message(new QLabel(QStringLiteral("正在更新数据，请稍候..."), this))
    , m_progress(new QLabel(QStringLiteral("---"), this))
{
    setObjectName(QStringLiteral("FormUpdate"));
    setWindowTitle(QStringLiteral("更新数据..."));
    setFixedSize(358, 72);
    setAutoFillBackground(true);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_progress->setObjectName(QStringLiteral("lblProgress"));
    m_message->setAlignment(Qt::AlignCenter);
    m_progress->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_progress);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormUpdate::SetProgress(const QString &text)
{
    m_progress->setText(text);
    m_progress->repaint();
}

QString TFormUpdate::ProgressText() const
{
    return m_progress->text();
}
