#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class FormUpdate;
}

/// The small borderless window shown while an old database file is copied into a new
/// encrypted one. The copying runs on a worker thread; the window only shows its progress.
class TFormUpdate final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormUpdate)

public:
    explicit TFormUpdate(QWidget *parent = nullptr);
    ~TFormUpdate() override;

    /// Sets the progress label ("i/n(j/m)").
    void SetProgress(const QString &text);
    QString ProgressText() const;

    /// Migrates the database of `dataDir` when it is an old unencrypted file: shows this window,
    /// runs the copy on a worker while the event loop keeps painting the window and its
    /// progress, and returns once the copy has ended. True on success or when there was nothing
    /// to migrate; false with the text to show in `error`. Called at start, before any other
    /// window.
    static bool RunMigration(const QString &dataDir, QString *error = nullptr);

    /// Builds the indexes that opening the database left for later (see DeferIndexBuilds) the
    /// same way, behind this window. True when they were built or none were missing; false with
    /// the database's text in `error`.
    static bool RunIndexBuild(const QString &dataDir, QString *error = nullptr);

private:
    using TProgress = std::function<void(const QString &)>;
    using TWork = std::function<bool(const TProgress &, QString *error)>;
    static bool RunShown(const TWork &work, QString *error);

    std::unique_ptr<Ui::FormUpdate> m_ui;
};
