#pragma once

class Database;
class QLabel;

// While the program waits for the database server to answer again (after a restart or
// a network blink), a small box over the window in use says so; it goes when the wait
// ends, whether the server came back or not.
class ServerWaitNotice
{
public:
    explicit ServerWaitNotice(Database& db);
    ~ServerWaitNotice();
    ServerWaitNotice(const ServerWaitNotice&) = delete;
    ServerWaitNotice& operator=(const ServerWaitNotice&) = delete;

    bool isShowing() const;
    int timesShown() const { return m_shown; }

private:
    void show(bool waiting);
    Database& m_db;
    QLabel* m_box = nullptr;
    int m_shown = 0;
};
