#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QAbstractItemModel;
class QAbstractItemModelTester;

/// Puts a model under Qt's QAbstractItemModelTester for as long as this object lives and
/// keeps every complaint the tester makes (rows announced but not there, a reset whose
/// counts disagree, an index of another model...), so a test can assert there were none
/// after driving the model through inserts, fetches, resets and removals.
///
/// The tester of Qt 6.4 runs its general checks on modelReset before it notes that the reset
/// ended; those checks call fetchMore, so a model that can fetch more right after a reset
/// draws "changeInFlight" complaints that are the tester's own. Those are left out; the same
/// complaint raised while the model itself is inside a reset is kept.
class TModelWatch
{
public:
    explicit TModelWatch(QAbstractItemModel *model);
    ~TModelWatch();
    TModelWatch(const TModelWatch &) = delete;
    TModelWatch &operator=(const TModelWatch &) = delete;

    /// The tester's complaints so far, one line each.
    QStringList Complaints() const;

private:
    QObject m_context;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
