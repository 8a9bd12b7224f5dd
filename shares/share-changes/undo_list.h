#ifndef KEST_SHARES_UNDO_LIST_H
#define KEST_SHARES_UNDO_LIST_H

// What a change that fails part-way undoes: each step that changed something
// leaves how to take it back, and a failure takes them back newest first.
// Once the change has gone too far to go back (its data is in the new place),
// it is committed: nothing is undone, and later steps leave nothing.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace kest::shares {

class UndoList {
public:
    using Step = std::function<void()>;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The step's place in the list, for Replace and Drop; kNone once committed.
    size_t Push(Step undo)
    {
        if (committed_) {
            return kNone;
        }
        steps_.push_back(std::move(undo));
        return steps_.size() - 1;
    }
    // A later step that takes over what an earlier one's undo restores.
    void Replace(size_t at, Step undo)
    {
        if (at < steps_.size()) {
            steps_[at] = std::move(undo);
        }
    }
    // An undo that no longer applies: what it would remove is kept on purpose.
    void Drop(size_t at)
    {
        if (at < steps_.size()) {
            steps_[at] = nullptr;
        }
    }
    void Commit()
    {
        committed_ = true;
        steps_.clear();
    }
    void Unwind()
    {
        while (!steps_.empty()) {
            Step undo = std::move(steps_.back());
            steps_.pop_back();
            if (undo) {
                undo();
            }
        }
    }

private:
    std::vector<Step> steps_;
    bool committed_ = false;
};

}  // namespace kest::shares

#endif
