# A peer writing to the alarm tags through the peer link of the instance's host.
jorv_add_cdcontrol_test(tst_cdalarmwrites INSTANCE)
target_link_libraries(tst_cdalarmwrites PRIVATE Qt5::Network)
