#pragma once

// A list model whose rows keep their identity by key: an update removes the rows whose key is
// gone, moves the ones whose place changed and inserts the new ones, so a view's delegate
// follows its row instead of being made anew. Row has `key()` (comparable with ==); keys are
// unique within a list.
// Thread: main.

#include <QAbstractListModel>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::ui {

template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    const std::vector<Row>& rows() const { return rows_; }

    void setRows(std::vector<Row> next) {
        const auto inNext = [&next](const Row& row) {
            return std::any_of(next.begin(), next.end(),
                               [&](const Row& other) { return other.key() == row.key(); });
        };
        for (int i = int(rows_.size()) - 1; i >= 0; --i) {
            if (inNext(rows_[size_t(i)])) continue;
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
        for (size_t target = 0; target < next.size(); ++target) {
            if (target < rows_.size() && rows_[target].key() == next[target].key()) {
                rows_[target] = std::move(next[target]);
                continue;
            }
            const auto found =
                std::find_if(rows_.begin() + qsizetype(target), rows_.end(),
                             [&](const Row& row) { return row.key() == next[target].key(); });
            const int at = int(target);
            if (found != rows_.end()) {
                const int from = int(found - rows_.begin());
                beginMoveRows({}, from, from, {}, at);
                rows_.erase(found);
                rows_.insert(rows_.begin() + at, std::move(next[target]));
                endMoveRows();
            } else {
                beginInsertRows({}, at, at);
                rows_.insert(rows_.begin() + at, std::move(next[target]));
                endInsertRows();
            }
        }
        if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
    }

protected:
    std::vector<Row> rows_;
};

}  // namespace qv::ui
