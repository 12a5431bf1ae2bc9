#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

/// Writes a new workbook at `path` with one sheet "名单" holding `rows` as text, row by row from
/// the first cell; empty strings leave their cells empty.
///
///     EXPECT_TRUE(WriteTextWorkbook(path, {{u"手机"_s, u"姓名"_s}, {u"13800000001"_s, u"张三"_s}}));
::testing::AssertionResult WriteTextWorkbook(const QString &path, const QList<QStringList> &rows);
