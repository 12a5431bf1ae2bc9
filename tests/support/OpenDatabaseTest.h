#pragma once

#include "core/db/DataModule.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

/// A fresh encrypted database in a temporary folder, opened by the data module with user 1
/// signed in. A fixture that adds its own set-up calls this SetUp first.
class TOpenDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        dm = std::make_unique<TDataModule1>(m_dir.path());
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
        dm->UserId = 1;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> dm;
};
