// The window in which one category tree is seen and changed: top-level categories and their
// sub-categories, each added, edited (a sub-category may move under another top-level one) or
// deleted through the store, which reads the lists again before it answers.

import { useState } from 'react';
import { Button, Form, Input, Modal, Popconfirm, Select, Space, Switch, Table, Tag, Tooltip, Typography, message } from 'antd';
import { DeleteOutlined, EditOutlined, PlusOutlined } from '@ant-design/icons';
import { runAction } from '../kit/actionFeedback';
import { PastelIconButton } from '../kit/PastelIconButton';
import { useModalSave } from '../kit/useModalSave';
import { useCashflowStore, type CashflowKind, type CategoryInput, type Category } from './cashflowStore';
import { categoryTree, isRootCategory, type CategoryNode } from './categories';
import { submitOnEnter } from '../kit/formKeys';

interface Props {
  open: boolean;
  kind?: CashflowKind;
  onClose: () => void;
}

interface EditorFields {
  name: string;
  parent_id?: number | null;
  description: string;
  is_active: boolean;
}

// The record the editor sends: exactly four members, never a position.
export function categoryInputFromEditor(fields: EditorFields, parentId: number | null, movingSubCategory: boolean): CategoryInput {
  const description = (fields.description ?? '').trim();
  return {
    name: (fields.name ?? '').trim(),
    parent_id: movingSubCategory ? (fields.parent_id ?? null) : parentId,
    description: description || null,
    is_active: fields.is_active !== false,
  };
}

export function CategoryManager({ open, kind = 'expense', onClose }: Props) {
  const store = useCashflowStore();
  const list = kind === 'income' ? store.incomeCategories : store.expenseCategories;
  const actions =
    kind === 'income'
      ? { add: store.addIncomeCategory, update: store.updateIncomeCategory, remove: store.deleteIncomeCategory }
      : { add: store.addExpenseCategory, update: store.updateExpenseCategory, remove: store.deleteExpenseCategory };

  const [form] = Form.useForm<EditorFields>();
  const [editorOpen, setEditorOpen] = useState(false);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [parentId, setParentId] = useState<number | null>(null);
  const { saving, submit } = useModalSave(form);

  const openEditor = (category?: Category, parent?: number | null) => {
    const nextParent = category ? (category.parent_id ?? null) : (parent ?? null);
    setEditingId(category ? category.id : null);
    setParentId(nextParent);
    form.setFieldsValue({
      name: category?.name ?? '',
      parent_id: nextParent ?? undefined,
      description: category?.description ?? '',
      is_active: category ? category.is_active !== false : true,
    });
    setEditorOpen(true);
  };

  const editingSubCategory = editingId !== null && parentId !== null;
  const parentName = list.find((c) => c.id === parentId)?.name ?? '';
  const editorTitle =
    editingId !== null
      ? parentId === null ? 'ویرایش سرفصل' : 'ویرایش زیرسرفصل'
      : parentId === null ? 'سرفصل جدید' : `زیرسرفصل جدید برای «${parentName}»`;

  const save = () =>
    submit(
      async (fields) => {
        const record = categoryInputFromEditor(fields, parentId, editingSubCategory);
        if (editingId !== null) {
          await actions.update(editingId, record);
          message.success('سرفصل ویرایش شد');
        } else {
          await actions.add(record);
          message.success('سرفصل اضافه شد');
        }
        setEditorOpen(false);
        setEditingId(null);
      },
      { failure: 'خطا' },
    );

  const remove = (id: number) => runAction(() => actions.remove(id), 'سرفصل حذف شد', 'خطا');

  const tree = categoryTree(list).map((root) => (root.children.length ? root : { ...root, children: undefined }));
  const parentChoices = list.filter((c) => isRootCategory(c) && c.id !== editingId).map((c) => ({ value: c.id, label: c.name }));

  const columns = [
    {
      title: 'نام',
      dataIndex: 'name',
      render: (name: string, row: Category) => (
        <Space size={6}>
          <Typography.Text strong={isRootCategory(row)}>{name}</Typography.Text>
          {row.is_active === false && <Tag color="default">غیرفعال</Tag>}
        </Space>
      ),
    },
    {
      title: 'توضیح',
      dataIndex: 'description',
      width: 220,
      render: (d: string | null) => <Typography.Text type="secondary">{d || '—'}</Typography.Text>,
    },
    {
      title: 'عملیات',
      key: 'actions',
      align: 'center' as const,
      width: 150,
      render: (_: unknown, row: Category) => (
        <Space size={2}>
          {isRootCategory(row) && (
            <PastelIconButton variant="green" icon={<PlusOutlined />} title="افزودن زیرسرفصل" onClick={() => openEditor(undefined, row.id)} />
          )}
          <PastelIconButton variant="edit" icon={<EditOutlined />} title="ویرایش" onClick={() => openEditor(row)} />
          <Popconfirm title="حذف سرفصل" description="این سرفصل حذف شود؟" okText="حذف" cancelText="انصراف" onConfirm={() => remove(row.id)}>
            <PastelIconButton variant="delete" icon={<DeleteOutlined />} title="حذف" />
          </Popconfirm>
        </Space>
      ),
    },
  ];

  return (
    <Modal
      open={open}
      width={720}
      title={kind === 'income' ? 'سرفصل‌های شارژ / درآمد' : 'سرفصل‌های هزینه'}
      onCancel={onClose}
      footer={[<Button key="close" onClick={onClose}>بستن</Button>]}
    >
      <Space direction="vertical" size={12} style={{ width: '100%' }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 12 }}>
          <Typography.Text type="secondary">
            هر سرفصل می‌تواند چند زیرسرفصل داشته باشد؛ مثلاً «ایاب و ذهاب» شامل «اسنپ» و «پیک موتوری».
          </Typography.Text>
          <Button type="primary" icon={<PlusOutlined />} onClick={() => openEditor()}>سرفصل جدید</Button>
        </div>
        <Table<CategoryNode>
          size="small"
          rowKey="id"
          pagination={false}
          scroll={{ y: 420 }}
          dataSource={tree as CategoryNode[]}
          columns={columns}
        />
      </Space>
      <Modal
        open={editorOpen}
        title={editorTitle}
        okText="ذخیره"
        cancelText="انصراف"
        confirmLoading={saving}
        onOk={save}
        onCancel={() => setEditorOpen(false)}
        forceRender
      >
        <Form form={form} layout="vertical" onKeyDownCapture={submitOnEnter(save)}>
          <Form.Item name="name" label="نام" rules={[{ required: true, message: 'نام سرفصل الزامی است' }]}>
            <Input placeholder={parentId === null ? 'مثلاً ایاب و ذهاب' : 'مثلاً پیک موتوری'} />
          </Form.Item>
          {editingSubCategory && (
            <Form.Item
              name="parent_id"
              label={<Tooltip title="برای جابه‌جا کردن این زیرسرفصل به سرفصل دیگر">زیرمجموعهٔ سرفصل</Tooltip>}
              rules={[{ required: true, message: 'سرفصل اصلی را انتخاب کنید' }]}
            >
              <Select showSearch optionFilterProp="label" options={parentChoices} />
            </Form.Item>
          )}
          <Form.Item name="description" label="توضیح">
            <Input.TextArea rows={2} />
          </Form.Item>
          <Form.Item name="is_active" label="فعال" valuePropName="checked">
            <Switch />
          </Form.Item>
        </Form>
      </Modal>
    </Modal>
  );
}
