#pragma once

#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerType.h"
#include "core/customers/DefaultFieldDefines.h"
#include "core/db/DataModule.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh database with two local users (1 and 2), each with the default field definitions
// and the group "客户"; user 1 is signed in.
class CustomerDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dm = std::make_unique<TDataModule1>(dir.path());
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
        SignIn(2);
        CreateCustomFields(*dm);
        otherRoot = TCustomerType::LoadTypes(*dm).value(0).ID;
        SignIn(1);
        CreateCustomFields(*dm);
        root = TCustomerType::LoadTypes(*dm).value(0).ID;
        ASSERT_GT(root, 0);
        ASSERT_GT(otherRoot, 0);
    }

    void SignIn(int userId) { dm->UserId = userId; }

    /// Adds a customer of the signed-in user through the store; its id.
    qint64 AddCustomer(qint64 typeId, const QString &number, const QString &name = QString())
    {
        TCustomerStore store(*dm);
        qint64 id = -1;
        const auto result = store.SaveCustomer(
            id, typeId, {{QStringLiteral("MobileNumber"), number}, {QStringLiteral("Name"), name}});
        EXPECT_EQ(result, TCustomerStore::TSaveResult::Saved) << store.LastError().toStdString();
        return id;
    }

    qint64 Scalar(const QString &sql)
    {
        Statement q(dm->Db(), sql);
        return q.step() ? q.columnInt(0) : -1;
    }

    /// The first column of every row of `sql`.
    QStringList Column(const QString &sql)
    {
        QStringList values;
        Statement q(dm->Db(), sql);
        while (q.step())
            values << q.columnText(0);
        EXPECT_TRUE(q.ok()) << q.errorText().toStdString();
        return values;
    }

    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;
    qint64 root = 0;
    qint64 otherRoot = 0;
};
