// The contact form's tag field: up to six tags chosen from the tag store, and a small window that
// creates a tag and chooses it when there is room, or says why the name was refused.

import { useEffect, useState } from 'react';
import { Button, Form, Input, Modal, Select, Space, Tag as Badge } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { submitOnEnter, useFirstFieldFocus } from '../kit/formKeys';
import { useTagsStore } from '../tags/tagsStore';
import { MAX_TAGS } from './contactForm';

interface Props {
  value?: number[];
  onChange?: (ids: number[]) => void;
}

export function TagPicker({ value, onChange }: Props) {
  const tags = useTagsStore((s) => s.tags);
  const chosen = value ?? [];
  const [creating, setCreating] = useState(false);
  const [saving, setSaving] = useState(false);
  const [form] = Form.useForm<{ name: string }>();
  const { fields, afterOpenChange } = useFirstFieldFocus(creating);

  useEffect(() => {
    useTagsStore.getState().fetchTags().catch(() => {
      // the choice then offers the tags read before
    });
  }, []);

  const close = () => {
    setCreating(false);
    form.resetFields();
  };

  const create = async () => {
    const { name } = await form.validateFields();
    const trimmed = name.trim();
    setSaving(true);
    try {
      const list = await useTagsStore.getState().addTag(trimmed);
      const tag = list.find((t) => t.name === trimmed);
      if (tag && !chosen.includes(tag.id) && chosen.length < MAX_TAGS) onChange?.([...chosen, tag.id]);
      close();
    } catch (error) {
      // A refused name (one already in use among them): the window stays open and says why.
      form.setFields([{ name: 'name', errors: [errorText(error, 'ثبت برچسب ناموفق بود')] }]);
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <Space.Compact style={{ width: '100%' }} data-tag-picker>
        <Badge color="blue" style={{ display: 'flex', alignItems: 'center', margin: 0 }}>
          برچسب‌ها
        </Badge>
        <Select<number[]>
          mode="multiple"
          value={chosen}
          onChange={(ids) => onChange?.(ids.slice(0, MAX_TAGS))}
          options={tags.map((t) => ({ value: t.id, label: t.name }))}
          showSearch
          optionFilterProp="label"
          allowClear
          maxCount={MAX_TAGS}
          placeholder="برچسب‌ها (حداکثر ۶)"
          style={{ flex: 1 }}
        />
        <Button icon={<PlusOutlined />} aria-label="برچسب جدید" onClick={() => setCreating(true)} />
      </Space.Compact>
      <Modal
        title="برچسب جدید"
        open={creating}
        okText="ذخیره"
        cancelText="انصراف"
        confirmLoading={saving}
        onOk={() => void create().catch(() => {})}
        onCancel={() => {
          if (!saving) close();
        }}
        afterOpenChange={afterOpenChange}
        destroyOnHidden
        width={360}
      >
        <div ref={fields}>
          <Form form={form} preserve={false} onKeyDownCapture={submitOnEnter(() => create().catch(() => {}))}>
            <Form.Item name="name" rules={[{ required: true, whitespace: true, message: 'نام برچسب الزامی است' }]}>
              <Input placeholder="نام برچسب *" />
            </Form.Item>
          </Form>
        </div>
      </Modal>
    </>
  );
}
